// The player section: under the player-like host (an output ring of 500 ms
// drained in real time), a UI thread polling GetInfo every 5 ms and seeking
// every 10th poll, while playing and during a 3 s pause; then seeks around
// a flush of the output, timed to the first block at the target.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "host/player.h"
#include "host/plugin_module.h"
#include "platform/clock.h"

namespace {

// Resumes the output unless Done() comes within the time given; Done() says
// whether it had to.
class UnpauseUnlessDone {
 public:
  UnpauseUnlessDone(RealtimeOutput* output, DWORD ms)
      : output_(output), ms_(ms), done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~UnpauseUnlessDone() {
    Done();
    CloseHandle(done_);
  }
  bool Done() {
    if (thread_ != nullptr) {
      SetEvent(done_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    return resumed_;
  }

 private:
  static DWORD WINAPI Run(LPVOID raw) {
    auto* self = static_cast<UnpauseUnlessDone*>(raw);
    if (WaitForSingleObject(self->done_, self->ms_) != WAIT_OBJECT_0) {
      self->resumed_ = true;
      self->output_->Pause(false);
    }
    return 0;
  }
  RealtimeOutput* output_;
  DWORD ms_;
  HANDLE done_;
  HANDLE thread_;
  bool resumed_ = false;
};

// GetInfo and Seek from the UI thread for the time given, the output paused
// or playing.
void PollBesidePlayer(Player& player, unsigned int range_ms, const char* key, DWORD ms, bool paused,
                      Results& results) {
  UiThreadOptions ui_options{.interval_ms = 5, .seek_every = 10, .seek_range_ms = range_ms, .seed = 5};
  player.output.Pause(paused);
  UiThread ui(&player.session.instance, ui_options);
  Sleep(ms);
  // The pause ends before the UI thread is stopped: where GetInfo waits for
  // the paused output, stopping it first would never return.
  player.output.Pause(false);
  ui.Stop();
  PutLatency(results, std::string("player.") + key + ".info", ui.info_seconds);
  PutLatency(results, std::string("player.") + key + ".seek", ui.seek_seconds);
}

struct FlushOrder {
  const char* key;
  bool paused;
  bool flush_first;
};

// Prints what came after a Seek that found no block at its target.
void ReportMissedSeek(Player& player, const FlushOrder& order, unsigned int target, double asked) {
  fprintf(stderr, "bench: no block at %u ms after a Seek (%s); after it came:", target, order.key);
  std::vector<OutputWriteRecord> all = player.output.Writes();
  for (const OutputWriteRecord& write : all) {
    if (write.entered_s >= asked) fprintf(stderr, " %d", write.position_ms);
  }
  for (size_t w = all.size() > 3 ? all.size() - 3 : 0; w < all.size(); ++w) {
    fprintf(stderr, " [%d %d %.3f]", all[w].position_ms, all[w].waited ? 1 : 0, all[w].entered_s - asked);
  }
  fprintf(stderr, " writes %zu played %lld\n", all.size(), static_cast<long long>(player.output.PlayedBytes()));
}

// Twenty seeks to seeded targets around a flush of the output, each timed
// to the first block at its target.
void SeekAroundFlush(Player& player, const FlushOrder& order, unsigned int range_ms, uint64_t* seed,
                     Results& results) {
  const bool paused = order.paused;
  std::vector<double> latency;
  // Blocks that came in after Seek returned and before the one at the
  // target: at most the one whose iteration had begun already.
  int most_stale = 0;
  int missed = 0;
  int rescued = 0;
  for (int i = 0; i < 20; ++i) {
    player.output.Pause(paused);
    if (!paused) Sleep(50);
    else player.output.WaitForBlockedWrite(2000);
    unsigned int target = static_cast<unsigned int>(NextRandom(seed) % range_ms);
    double asked;
    double returned;
    {
      // A Seek that waits for the paused output would wait for ever: the
      // thread that would resume it is this one. Resumed after a second.
      // Started before the flush: the seek must follow it at once, or the
      // decoding thread fills the emptied ring again first.
      UnpauseUnlessDone rescue(&player.output, paused ? 1000 : INFINITE);
      if (order.flush_first) player.output.Flush();
      asked = MonotonicSeconds();
      player.session.instance.Seek(&player.session.instance, target);
      returned = MonotonicSeconds();
      if (!order.flush_first) player.output.Flush();
      rescued += rescue.Done() ? 1 : 0;
    }
    double give_up = asked + 5.0;
    bool found = false;
    while (!found && MonotonicSeconds() < give_up) {
      int stale = 0;
      for (const OutputWriteRecord& write : player.output.Writes()) {
        if (write.entered_s < asked) continue;
        int position = write.position_ms;
        if (position >= static_cast<int>(target) && position <= static_cast<int>(target) + kBlockWindowMs) {
          found = true;
          latency.push_back(write.entered_s - asked);
          most_stale = std::max(most_stale, stale);
          break;
        }
        if (write.entered_s >= returned) ++stale;
      }
      if (!found) Sleep(1);
    }
    if (!found) {
      ++missed;
      ReportMissedSeek(player, order, target, asked);
    }
  }
  std::string key = order.key;
  PutLatency(results, key, latency);
  results.Put(key + ".most_stale_blocks", most_stale);
  results.Put(key + ".missed", missed);
  results.Put(key + ".resumed_to_return", rescued);
}

}  // namespace

void SectionPlayer(const Options& options, Results& results) {
  printf("== player: GetInfo and Seek beside an output that blocks in real time\n");
  std::vector<unsigned char> bytes = ReadDataFile(options.data, "stereo44_q5.ogg");
  const unsigned int range_ms = static_cast<unsigned int>(StreamSeconds(bytes) * 1000) - 60000;
  Player player(Plugin(), {.ring_ms = 500, .speed = 1.0});
  player.session.host.keep_pcm = false;
  player.Initialise();
  player.Open(bytes, {}, "bench.ogg");
  PollBesidePlayer(player, range_ms, "playing", 4000, false, results);
  PollBesidePlayer(player, range_ms, "paused", 3000, true, results);

  uint64_t seed = 31;
  // Flush first, as a player does that expects Seek to wait for the output;
  // and, paused, the other way round, which leaves the decoding thread no
  // moment to fill the emptied ring before the request is in.
  for (FlushOrder order : {FlushOrder{"player.flush_seek_playing", false, true},
                           FlushOrder{"player.flush_seek_paused", true, true},
                           FlushOrder{"player.seek_flush_paused", true, false}}) {
    SeekAroundFlush(player, order, range_ms, &seed, results);
  }
  player.output.Pause(false);
  player.Stop();
}
