// Hostile files, the fuzz target's regression cases, every file of
// fuzz/regressions/: each must end cleanly with the decoder's patches (and,
// under the sanitizers and memcheck, without a leak). Open takes each but
// those listed as refused, and the damaged framing ones play their whole
// length. Each is played whole (also where it is longer than the fuzz
// target reads), over the host stream and with the seeks its host script
// asks for (fuzz_script.h), to its end.
#include <ctype.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_script.h"
#include "tests/support/test_support.h"

namespace {

// What a regression input must come to where it is more than a clean end:
// refused by Open, or played with the length of the whole file. Every other
// input is taken by Open and ends cleanly.
struct Outcome {
  bool refused = false;
  int length_ms = -1;  // the length every block reports; -1: not checked
};

const std::map<std::string, Outcome>& Outcomes() {
  static const std::map<std::string, Outcome> outcomes = {
      {"chained-open-leak", {true}},
      // Setup headers beyond the decoder's budget.
      {"chain-fullbooks-accumulate", {true}},
      {"chain-static-books-memory", {true}},
      {"codebook-alloca-stack-overflow", {true}},
      {"codebook-lengthlist-null-write", {true}},
      {"codebook-maptype1-unquantize-bomb", {true}},
      {"many-books-setup-cost", {true}},
      {"residue-decodemap-memory", {true}},
      // Damaged framing: nothing after the damage is lost.
      {"junk-resync-crc-cost", {false, 30000}},
      {"trailing-junk-open-quadratic", {false, 10000}},
      {"truncated-page-hides-tail", {false, 10000}},
  };
  return outcomes;
}

Outcome OutcomeOf(const std::string& name) {
  auto found = Outcomes().find(name);
  return found == Outcomes().end() ? Outcome{} : found->second;
}

// The file names in the regression folder, in order; read at run time, so
// that a case added there is played without being listed anywhere.
std::vector<std::string> RegressionInputs() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSION_DIR, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.empty() && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostileFiles, AreReadFromTheRegressionFolder) {
  std::vector<std::string> inputs = RegressionInputs();
  EXPECT_GT(inputs.size(), Outcomes().size()) << "no regression input found in " << REGRESSION_DIR;
  for (const auto& [name, outcome] : Outcomes()) {
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), name), inputs.end()) << name << " is gone";
  }
}

class HostileFile : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFile, EndsCleanlyWithOneClose) {
  std::vector<unsigned char> input;
  std::string path = std::string(REGRESSION_DIR) + "/" + GetParam();
  ASSERT_TRUE(ReadWholeFile(path.c_str(), &input)) << path;
  FuzzScript script;
  ASSERT_TRUE(ParseFuzzScript(input.data(), input.size(), &script, input.size()));
  std::vector<unsigned char> stream(script.stream, script.stream + script.stream_size);

  PluginHarness harness;
  auto seek = [&](unsigned int target_ms) { harness.instance.Seek(&harness.instance, target_ms); };
  int block = 0;
  harness.host.on_write = [&](const OutputBlock&) { ForEachSeekAt(script, block++, seek); };
  ForEachSeekAt(script, -1, seek);
  harness.host.FailReads(script.read_fault);
  int opened = harness.Open(stream, HostStreamFor(script));
  const Outcome outcome = OutcomeOf(GetParam());
  EXPECT_EQ(opened, outcome.refused ? 0 : 1);
  if (opened == 1) {
    if (script.mode & kModeSeekFault) harness.host.FailSeeks(StreamFault::From(0));
    ASSERT_TRUE(harness.WaitForEnd());
    EXPECT_EQ(harness.Close(), 0);
    EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
    // Positions count from the start of the file, however broken its
    // granule positions are.
    for (const HostCall& write : harness.Writes()) EXPECT_GE(write.position_ms, 0) << "block position";
    if (outcome.length_ms >= 0) {
      const std::vector<HostCall> calls = harness.host.Calls();
      auto open = std::find_if(calls.rbegin(), calls.rend(),
                               [](const HostCall& call) { return call.kind == HostCallKind::kOutputOpen; });
      ASSERT_TRUE(open != calls.rend() && !harness.Writes().empty());
      for (const HostCall& write : harness.Writes()) {
        ASSERT_EQ(write.length_ms, outcome.length_ms) << "the block at " << write.position_ms << " ms";
      }
      const HostCall last = harness.Writes().back();  // Writes() returns a copy
      const int64_t frames = last.byte_count / (2 * open->channels);
      EXPECT_GE(last.position_ms + frames * 1000 / open->rate + 1, outcome.length_ms) << "the end was not played";
    }
  } else {
    EXPECT_TRUE(harness.host.Calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Regressions, HostileFile, ::testing::ValuesIn(RegressionInputs()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
