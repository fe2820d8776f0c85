// Endurance of the DLL as a player that runs for days uses it: thousands of
// playbacks (Open, a few blocks, Seek, GetInfo, Close) over fixtures of every
// shape, with Opens of a chained stream whose later link cannot be read in
// between, and the process's committed memory, handles and threads taken
// before and after. Growth beyond the allocator's noise is a leak.
#include <atomic>
#include <string>
#include <vector>

#include "fuzz/fuzz_script.h"
#include "platform/process_stats.h"
#include "tests/support/test_support.h"

namespace {

// Rounds of five playbacks and one failed Open each, after the warm-up.
constexpr int kRounds = 1000;
constexpr int kWarmUpRounds = 20;
// The allocator's noise over the rounds, measured with no leak: the commit
// charge moved by -64 KiB to 0 in eight runs under Wine on an idle machine,
// and by 0 to +512 KiB (in 64 KiB steps of the heap) beside other builds and
// test runs, which change how the threads' allocations interleave. The
// allowance is 32 such steps: a failed Open that kept one link's headers
// (about 10 KiB) would exceed it within 200 rounds, and the library's leak
// on this stream (141 KiB per Open) does in fifteen.
constexpr int64_t kCommittedAllowanceBytes = 32 * 64 * 1024;

TEST(Soak, CommittedMemoryHandlesAndThreadsStayFlat) {
  const char* kFixtures[] = {"stereo44.ogg", "chained.ogg", "mono11.ogg", "six48.ogg", "damaged.ogg"};
  std::vector<std::vector<unsigned char>> files;
  for (const char* name : kFixtures) files.push_back(FixtureBytes(name));
  std::vector<unsigned char> input;
  std::string failing_path = std::string(REGRESSION_DIR) + "/chained-open-leak";
  ASSERT_TRUE(ReadWholeFile(failing_path.c_str(), &input)) << failing_path;
  FuzzScript script;
  ASSERT_TRUE(ParseFuzzScript(input.data(), input.size(), &script));
  const std::vector<unsigned char> failing(script.stream, script.stream + script.stream_size);

  PluginHarness harness;
  harness.host.keep_pcm = false;
  TestEvent some_blocks;
  std::atomic<int> blocks{0};
  harness.host.on_write = [&](const OutputBlock&) {
    if (++blocks == 3) some_blocks.Set();
  };
  harness.host.on_close = [&] { some_blocks.Set(); };  // a file shorter than three blocks
  int failures = 0;
  auto round = [&] {
    for (const std::vector<unsigned char>& bytes : files) {
      harness.host.ResetRecords();
      blocks = 0;
      some_blocks.Reset();
      if (harness.Open(bytes) != 1) ++failures;
      if (!some_blocks.Wait()) ++failures;
      harness.instance.Seek(&harness.instance, 500);
      if (ReportOf(harness).result != 1) ++failures;
      if (harness.Close() != 0) ++failures;
    }
    harness.host.ResetRecords();
    if (harness.Open(failing, HostStreamFor(script)) != 0) ++failures;
  };

  for (int i = 0; i < kWarmUpRounds; ++i) round();
  ProcessStats before = ReadProcessStats();
  for (int i = 0; i < kRounds; ++i) round();
  ProcessStats after = ReadProcessStats();
  EXPECT_EQ(failures, 0) << "calls that did not give the expected result";

  ASSERT_GT(before.committed_bytes, 0);
  EXPECT_LE(after.committed_bytes - before.committed_bytes, kCommittedAllowanceBytes)
      << "committed memory grew from " << before.committed_bytes << " to " << after.committed_bytes
      << " bytes over " << kRounds << " rounds";
  ASSERT_GT(before.handles, 0);
  EXPECT_LE(after.handles, before.handles) << "handles left open";
  ASSERT_GT(before.threads, 0);
  EXPECT_LE(after.threads, before.threads) << "threads left running";
  printf("soak: %d rounds, committed %+lld bytes, handles %d -> %d, threads %d -> %d\n", kRounds,
         static_cast<long long>(after.committed_bytes - before.committed_bytes), before.handles,
         after.handles, before.threads, after.threads);
}

}  // namespace
