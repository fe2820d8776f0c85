// The plug-in under a player-like host: an output that plays in real time
// and blocks OutputWrite while its ring is full (for the whole of a pause),
// and the player's own thread that asks GetInfo, seeks, and then unpauses,
// flushes or stops. Stepped with the output's events; a watchdog frees the
// output if the player's thread is kept waiting, and the test fails.
#include <string.h>

#include <ostream>
#include <string>

#include "host/player.h"
#include "tests/support/test_support.h"

namespace {

enum class Then { kUnpause, kFlushAndUnpause, kStop };

struct PausedCase {
  const char* name;
  const char* fixture;
  unsigned int seek_ms;
  Then then;
};

void PrintTo(const PausedCase& c, std::ostream* os) { *os << c.name; }

class PausedPlayer : public ::testing::TestWithParam<PausedCase> {};

// With the output paused and the decoding thread waiting in OutputWrite,
// GetInfo and Seek from the player's thread return; the same thread then
// unpauses (or flushes, or stops), and the seek lands in the very next block.
TEST_P(PausedPlayer, ItsOwnThreadAsksSeeksAndGoesOn) {
  const PausedCase& c = GetParam();
  // Fast after the pause, so that the rest of the file plays in little time.
  Player player(Plugin(), {.ring_ms = 200, .speed = 8.0});
  ASSERT_TRUE(player.Initialise());
  player.output.Pause(true);
  ASSERT_EQ(player.Open(FixtureBytes(c.fixture), {}, c.fixture), 1);
  ASSERT_TRUE(player.output.WaitForBlockedWrite(kPlaybackTimeoutMs));
  // Paused: the write now waiting stays the last one until the output moves.
  int held = player.output.WritesStarted() - 1;

  TestEvent done;
  bool freed_by_watchdog = false;
  StreamInfo record{};
  int info = -1;
  int seek = -1;
  int stop = -1;
  {
    HostThread watchdog([&] {
      if (done.Wait()) return;
      freed_by_watchdog = true;
      player.output.Pause(false);
    });
    info = player.session.instance.GetInfo(&player.session.instance, &record);
    seek = player.session.instance.Seek(&player.session.instance, c.seek_ms);
    switch (c.then) {
      case Then::kUnpause: player.output.Pause(false); break;
      case Then::kFlushAndUnpause:
        player.output.Flush();
        player.output.Pause(false);
        break;
      case Then::kStop: stop = player.Stop(); break;
    }
    done.Set();
  }
  EXPECT_FALSE(freed_by_watchdog) << "the player's thread waited for its own paused output";
  EXPECT_EQ(info, 1);
  EXPECT_NE(record.title, nullptr);
  EXPECT_EQ(seek, 1);
  if (c.then == Then::kStop) {
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(player.session.host.CountOf(HostCallKind::kOutputClose), 1);
    return;
  }
  ASSERT_TRUE(player.session.WaitForEnd(kPlaybackTimeoutMs));
  EXPECT_EQ(player.Stop(), 0);

  std::vector<OutputWriteRecord> writes = player.output.Writes();
  ASSERT_GT(static_cast<int>(writes.size()), held + 1);
  EXPECT_TRUE(writes[held].waited);
  // The format of what plays after the seek: the last OutputOpen's.
  HostCall format{};
  for (const HostCall& call : player.session.host.Calls()) {
    if (call.kind == HostCallKind::kOutputOpen) format = call;
  }
  ASSERT_GT(format.rate, 0);
  const OutputWriteRecord& next = writes[held + 1];
  int next_ms = static_cast<int>(1000LL * next.byte_count / (2LL * format.channels * format.rate));
  // Positions are taken after the block.
  EXPECT_GE(next.position_ms, static_cast<int>(c.seek_ms));
  EXPECT_LE(next.position_ms, static_cast<int>(c.seek_ms) + next_ms + 1)
      << "the block after the held one is not at the target";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PausedPlayer,
    ::testing::Values(PausedCase{"stereo44_unpause", "stereo44.ogg", 2000, Then::kUnpause},
                      PausedCase{"mono11_unpause", "mono11.ogg", 1000, Then::kUnpause},
                      PausedCase{"six48_flush", "six48.ogg", 1000, Then::kFlushAndUnpause},
                      PausedCase{"chained_into_the_second_link", "chained.ogg", 2500, Then::kUnpause},
                      PausedCase{"chain3_flush_into_the_third_link", "chain3.ogg", 2345, Then::kFlushAndUnpause},
                      PausedCase{"stereo44_stop", "stereo44.ogg", 2000, Then::kStop},
                      PausedCase{"chained_stop", "chained.ogg", 500, Then::kStop}),
    [](const ::testing::TestParamInfo<PausedCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Playing in real time with a UI thread polling: every playback reaches its
// end with one OutputClose, the reports are sound, and the output's clock
// plays every byte the plug-in wrote.
TEST(RealtimePlayer, PlaysEveryByteWhileTheWindowPolls) {
  Player player(Plugin(), {.ring_ms = 100, .speed = 10.0});
  ASSERT_TRUE(player.Initialise());
  ASSERT_EQ(player.Open(FixtureBytes("chained.ogg"), {}, "chained.ogg"), 1);
  UiThread ui(&player.session.instance, {.interval_ms = 1});
  ASSERT_TRUE(player.session.WaitForEnd(kPlaybackTimeoutMs));
  ui.Stop();
  int64_t written = 0;
  for (const OutputWriteRecord& write : player.output.Writes()) written += write.byte_count;
  // The last bytes may still be in the ring: give the clock its time.
  for (int i = 0; i < 1000 && player.output.PlayedBytes() < written; ++i) Sleep(1);
  EXPECT_EQ(player.output.PlayedBytes(), written);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_EQ(player.session.host.CountOf(HostCallKind::kOutputClose), 1);
  EXPECT_GT(ui.infos_with_data, 0);
  EXPECT_EQ(ui.unsound, 0);
}

}  // namespace
