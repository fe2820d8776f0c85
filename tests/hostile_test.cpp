// Hostile files, the fuzz target's regression cases: each must end cleanly
// with the decoder's patches, with the Open result its row gives (and,
// under the sanitizers and memcheck, without a leak). Each is played
// over the host stream and with the seeks its host script asks for
// (fuzz_script.h), to its end.
#include <string>

#include "fuzz/fuzz_script.h"
#include "tests/support/test_support.h"

namespace {

struct HostileCase {
  const char* name;
  int open_result;  // what Open must return for the stream
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsCleanlyWithOneClose) {
  std::vector<unsigned char> input;
  std::string path = std::string(REGRESSION_DIR) + "/" + GetParam().name;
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
  EXPECT_EQ(opened, GetParam().open_result);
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

INSTANTIATE_TEST_SUITE_P(Regressions, HostileFile,
                         ::testing::Values(HostileCase{"bitrate-without-audio", 1},
                                           HostileCase{"chained-open-leak", 0},
                                           HostileCase{"length-beyond-int32-ms", 1},
                                           HostileCase{"residue-divide-by-zero", 1},
                                           HostileCase{"seek-page-without-packet", 1},
                                           HostileCase{"seek-stale-page", 1},
                                           HostileCase{"time-tell-before-first-link", 1}),
                         [](const ::testing::TestParamInfo<HostileCase>& param_info) {
                           std::string name = param_info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
