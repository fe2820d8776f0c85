// Hostile files that once broke the decoder: each must end cleanly in the
// shipped build. The inputs are the fuzz target's regression cases: a
// 13-byte host script, then the stream.
#include <string>

#include "tests/support/test_support.h"

namespace {

constexpr size_t kScriptBytes = 13;

struct HostileCase {
  const char* name;
  int open_result;  // what Open must return for the stream
};

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsCleanlyWithOneClose) {
  std::vector<unsigned char> input;
  std::string path = std::string(REGRESSION_DIR) + "/" + GetParam().name;
  ASSERT_TRUE(ReadWholeFile(path.c_str(), &input)) << path;
  ASSERT_GT(input.size(), kScriptBytes);
  // The script's seeks: before Open, then at given blocks, in 8 ms units.
  struct Request {
    int block;
    unsigned int target_ms;
  } requests[3];
  for (int i = 0; i < 3; ++i) {
    const unsigned char* s = &input[4 + 3 * i];
    unsigned int units = s[1] | (s[2] << 8);
    requests[i] = {s[0] == 255 ? -1 : s[0], units == 0xFFFF ? 0xFFFFFFFFu : units * 8u};
  }
  int seek_count = input[3] & 3;
  std::vector<unsigned char> stream(input.begin() + kScriptBytes, input.end());

  PluginHarness harness;
  HostStreamOptions options;
  options.seekable = (input[0] & 1) != 0;
  int block = 0;
  harness.host.on_write = [&](const OutputBlock&) {
    for (int i = 0; i < seek_count; ++i) {
      if (requests[i].block == block) harness.instance.Seek(&harness.instance, requests[i].target_ms);
    }
    ++block;
  };
  for (int i = 0; i < seek_count; ++i) {
    if (requests[i].block < 0) harness.instance.Seek(&harness.instance, requests[i].target_ms);
  }
  int opened = harness.Open(stream, options);
  EXPECT_EQ(opened, GetParam().open_result);
  if (opened == 1) {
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
                         ::testing::Values(HostileCase{"length-beyond-int32-ms", 1},
                                           HostileCase{"residue-divide-by-zero", 1},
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
