// Hostile files, the fuzz target's regression cases, every file of
// fuzz/regressions/: each must end cleanly with the decoder's patches (and,
// under the sanitizers and memcheck, without a leak). Open takes each but
// those listed as refused. Each is played over the host stream and with the
// seeks its host script asks for (fuzz_script.h), to its end.
#include <ctype.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_script.h"
#include "tests/support/test_support.h"

namespace {

// The regression inputs whose stream Open must refuse; it takes every other.
const std::set<std::string>& RefusedByOpen() {
  static const std::set<std::string> refused = {"chained-open-leak"};
  return refused;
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
  EXPECT_GT(inputs.size(), RefusedByOpen().size()) << "no regression input found in " << REGRESSION_DIR;
  for (const std::string& refused : RefusedByOpen()) {
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), refused), inputs.end()) << refused << " is gone";
  }
}

class HostileFile : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFile, EndsCleanlyWithOneClose) {
  std::vector<unsigned char> input;
  std::string path = std::string(REGRESSION_DIR) + "/" + GetParam();
  ASSERT_TRUE(ReadWholeFile(path.c_str(), &input)) << path;
  FuzzScript script;
  ASSERT_TRUE(ParseFuzzScript(input.data(), input.size(), &script));
  std::vector<unsigned char> stream(script.stream, script.stream + script.stream_size);

  PluginHarness harness;
  auto seek = [&](unsigned int target_ms) { harness.instance.Seek(&harness.instance, target_ms); };
  int block = 0;
  harness.host.on_write = [&](const OutputBlock&) { ForEachSeekAt(script, block++, seek); };
  ForEachSeekAt(script, -1, seek);
  harness.host.FailReads(script.read_fault);
  int opened = harness.Open(stream, HostStreamFor(script));
  EXPECT_EQ(opened, RefusedByOpen().count(GetParam()) != 0 ? 0 : 1);
  if (opened == 1) {
    if (script.mode & kModeSeekFault) harness.host.FailSeeks(StreamFault::From(0));
    ASSERT_TRUE(harness.WaitForEnd());
    EXPECT_EQ(harness.Close(), 0);
    EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
    // Positions count from the start of the file, however broken its
    // granule positions are.
    for (const HostCall& write : harness.Writes()) EXPECT_GE(write.position_ms, 0) << "block position";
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
