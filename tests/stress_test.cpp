// Concurrency and endurance (native only): host threads calling Seek and
// GetInfo during playback while another closes and reopens, Shutdown at
// random moments, and a thousand playbacks on one instance that must hand
// back their memory and their threads.
#include <dirent.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "host/player.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STRESS_SANITIZED 1
#endif
#endif
#ifdef STRESS_SANITIZED
// From the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

#ifndef STRESS_SANITIZED
// One malloc arena for every thread, set before any thread exists, so that
// mallinfo2 (which reports the main arena only) sees the decoding threads'
// allocations too.
[[maybe_unused]] const bool kOneArena = [] { return mallopt(M_ARENA_MAX, 1) == 1; }();
#endif

// Bytes the program holds from the allocator right now.
size_t LiveHeapBytes() {
#ifdef STRESS_SANITIZED
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// A finished decoding thread signals its handle just before it returns, so
// it may still be listed for a moment: wait (bounded) for the count to drop.
int ThreadCountSettledTo(int expected) {
  int count = ThreadCount();
  for (int i = 0; i < 5000 && count > expected; ++i) {
    Sleep(1);
    count = ThreadCount();
  }
  return count;
}

// Set from inside the host's services: after `blocks` blocks, or at the end.
class PlaybackPoint {
 public:
  PlaybackPoint() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~PlaybackPoint() { CloseHandle(event_); }
  void Attach(HostServices& host) {
    host.on_write = [this](const OutputBlock&) {
      if (blocks_.fetch_add(1) + 1 == target_.load()) SetEvent(event_);
    };
    host.on_close = [this] { SetEvent(event_); };
  }
  void Arm(int blocks) {
    ResetEvent(event_);
    blocks_.store(0);
    target_.store(blocks);
  }
  bool Wait() { return WaitForSingleObject(event_, kPlaybackTimeoutMs) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
  std::atomic<int> blocks_{0};
  std::atomic<int> target_{0};
};

// What a host may check in a record GetInfo filled while other threads call
// GetInfo too. The texts are not read: they live in the instance's own
// fields, which every GetInfo rewrites, so with two callers one may read
// while the other writes (the texts are for one caller at a time).
bool RecordIsSound(const StreamInfo& record, const StreamInfo& first) {
  return record.zero == 0 && (record.stereo == 0 || record.stereo == 1) && record.length_ms >= 0 &&
         record.title != nullptr && record.audio_text != nullptr && record.format_text != nullptr &&
         (first.title == nullptr ||
          (record.title == first.title && record.audio_text == first.audio_text &&
           record.format_text == first.format_text));
}

// ---------------------------------------------------------------- Seek and GetInfo against Close/Open

struct ConcurrencyCase {
  const char* name;
  bool seekable;
};

void PrintTo(const ConcurrencyCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentHostCalls : public ::testing::TestWithParam<ConcurrencyCase> {};

// Four threads call Seek and GetInfo at random while this thread closes and
// reopens the same instance. The plug-in promises that GetInfo and Seek may
// run beside the decoding thread, and that GetInfo sees stream information
// only while the decoder holding it is open.
TEST_P(ConcurrentHostCalls, SeekAndGetInfoDuringCloseAndOpen) {
  constexpr int kCycles = 150;
  constexpr int kCallers = 4;
  std::vector<unsigned char> bytes = FixtureBytes("chained.ogg");
  HostStreamOptions options;
  options.seekable = GetParam().seekable;
  PluginHarness harness;
  harness.host.keep_pcm = false;
  PlaybackPoint point;
  point.Attach(harness.host);
  harness.instance.SetFileName(&harness.instance, "chained.ogg");

  std::atomic<bool> stop{false};
  std::atomic<long> seeks{0}, infos{0}, infos_with_data{0}, unsound_records{0}, bad_results{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&, t] {
      std::minstd_rand random(1000 + t);
      StreamInfo first{};  // the fields' addresses never change
      while (!stop.load()) {
        if (random() % 2 == 0) {
          harness.instance.Seek(&harness.instance, random() % 4000);
          seeks.fetch_add(1);
        } else {
          StreamInfo record;
          memset(&record, 0x5A, sizeof record);
          int result = harness.instance.GetInfo(&harness.instance, &record);
          infos.fetch_add(1);
          if (result == 1) {
            infos_with_data.fetch_add(1);
            if (!RecordIsSound(record, first)) unsound_records.fetch_add(1);
            if (first.title == nullptr) first = record;
          } else if (result != 0) {
            bad_results.fetch_add(1);
          }
        }
        // A host asks now and then, not in a tight loop.
        if (random() % 4 == 0) Sleep(0);
      }
    });
  }

  std::minstd_rand random(7);
  std::vector<int> closes_per_cycle;
  int opened = 0, not_reached = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    harness.host.ResetRecords();
    harness.host.SetStream(bytes, options);
    // Some playbacks stop at once, some after a few blocks, some run longer.
    // (With seeks arriving all the time a playback need not end by itself.)
    int blocks = static_cast<int>(random() % 24);
    point.Arm(blocks);
    if (harness.instance.Open(&harness.instance) != 1) {
      closes_per_cycle.push_back(-1);
      continue;
    }
    ++opened;
    if (blocks > 0 && !point.Wait()) ++not_reached;
    harness.Close();
    closes_per_cycle.push_back(harness.host.CountOf(HostCallKind::kOutputClose));
  }
  stop.store(true);
  for (std::thread& caller : callers) caller.join();

  printf("[ stress   ] %d Close/Open cycles beside %ld Seek and %ld GetInfo calls (%ld with data)\n",
         kCycles, seeks.load(), infos.load(), infos_with_data.load());
  EXPECT_EQ(opened, kCycles);
  EXPECT_EQ(not_reached, 0) << "playbacks that neither reached their block nor ended";
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    ASSERT_EQ(closes_per_cycle[cycle], 1) << "cycle " << cycle;
  }
  EXPECT_EQ(unsound_records.load(), 0);
  EXPECT_EQ(bad_results.load(), 0);
  EXPECT_GT(infos_with_data.load(), 0) << "no GetInfo ever ran during playback";
  EXPECT_GT(seeks.load(), 0);
  StreamInfo record{};
  EXPECT_EQ(harness.instance.GetInfo(&harness.instance, &record), 0)
      << "stream information after the last Close";
}

INSTANTIATE_TEST_SUITE_P(Streams, ConcurrentHostCalls,
                         ::testing::Values(ConcurrencyCase{"seekable", true},
                                           ConcurrencyCase{"stream", false}),
                         [](const ::testing::TestParamInfo<ConcurrencyCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- a player-like host

// A player whose output blocks in real time (fast here), paused, flushed and
// resumed at random by its window thread, while six UI threads poll GetInfo
// and seek without pause, over playbacks that are stopped midway or run to
// their end. No call may wait for the paused output (the window thread
// would never resume it), every playback ends with one OutputClose, and
// every report is sound.
TEST(Stress, PlayerWithPausesAndManyPollingThreads) {
  constexpr int kPlaybacks = 40;
  constexpr int kUiThreads = 6;
  std::vector<unsigned char> chained = FixtureBytes("chained.ogg");
  std::vector<unsigned char> stereo = FixtureBytes("stereo44.ogg");
  Player player(Plugin(), {.ring_ms = 50, .speed = 20.0});
  player.session.host.keep_pcm = false;
  ASSERT_TRUE(player.Initialise());
  std::minstd_rand random(23);
  long infos = 0, seeks = 0, with_data = 0, unsound = 0;
  int single_close = 0;
  for (int i = 0; i < kPlaybacks; ++i) {
    HostStreamOptions options;
    options.seekable = i % 4 != 3;
    ASSERT_EQ(player.Open(i % 2 ? chained : stereo, options, "stress.ogg"), 1);
    std::vector<std::unique_ptr<UiThread>> ui;
    for (int t = 0; t < kUiThreads; ++t) {
      ui.push_back(std::make_unique<UiThread>(
          &player.session.instance,
          UiThreadOptions{.interval_ms = static_cast<DWORD>(t % 2), .seek_every = 3,
                          .seek_range_ms = 4000, .seed = static_cast<uint32_t>(100 * i + t)}));
    }
    // The window thread: a pause, and every other time a flush, while the
    // UI threads go on; then resumed, and stopped or played out.
    int steps = static_cast<int>(random() % 6);
    for (int step = 0; step < steps; ++step) {
      player.output.Pause(true);
      if (step % 2 == 0) player.output.WaitForBlockedWrite(50);
      if (random() % 2 == 0) player.output.Flush();
      player.output.Pause(false);
    }
    if (i % 3 == 0) {
      // Seeks come all the time: the end is reached once the UI stops.
      for (auto& thread : ui) thread->Stop();
      EXPECT_TRUE(player.session.WaitForEnd(kPlaybackTimeoutMs)) << "playback " << i;
    }
    EXPECT_EQ(player.Stop(), 0);
    for (auto& thread : ui) {
      thread->Stop();
      infos += static_cast<long>(thread->info_seconds.size());
      seeks += static_cast<long>(thread->seek_seconds.size());
      with_data += thread->infos_with_data;
      unsound += thread->unsound;
    }
    single_close += player.session.host.CountOf(HostCallKind::kOutputClose) == 1;
  }
  printf("[ stress   ] %d player playbacks beside %ld GetInfo (%ld with data) and %ld Seek calls\n",
         kPlaybacks, infos, with_data, seeks);
  EXPECT_EQ(single_close, kPlaybacks) << "playbacks without exactly one OutputClose";
  EXPECT_EQ(unsound, 0);
  EXPECT_GT(with_data, 0);
  EXPECT_GT(seeks, 0);
}

// ---------------------------------------------------------------- Shutdown during playback

TEST(Stress, ShutdownAtRandomMomentsDuringPlayback) {
  constexpr int kRounds = 120;
  std::vector<unsigned char> bytes = FixtureBytes("chained.ogg");
  std::minstd_rand random(11);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    PlaybackPoint point;  // outlives the session, whose services call it
    Session session(Plugin());
    HostServices& host = session.host;
    host.keep_pcm = false;
    point.Attach(host);
    ASSERT_TRUE(session.Initialise());
    HostStreamOptions options;
    options.seekable = round % 2 == 0;
    int blocks = static_cast<int>(random() % 40);
    point.Arm(blocks);
    ASSERT_EQ(session.Open(bytes, options, "chained.ogg"), 1);
    if (blocks > 0) {
      ASSERT_TRUE(point.Wait());
    }
    EXPECT_EQ(session.Shutdown(), 1);
    // Shutdown has stopped the thread: the close is in, and it is the last call.
    std::vector<HostCall> calls = host.Calls();
    EXPECT_EQ(host.CountOf(HostCallKind::kOutputClose), 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, HostCallKind::kOutputClose);
  }
}

// ---------------------------------------------------------------- a thousand playbacks

TEST(Stress, AThousandPlaybacksGiveBackMemoryAndThreads) {
  constexpr int kWarmUp = 20;
  constexpr int kCycles = 1000;
  // Allocator noise stays well below this once the host's record vectors
  // have reached their largest; a leak of even the smallest block per
  // playback over the cycles does not.
  constexpr long kHeapNoiseBytes = 4 * 1024;
  // Before any decoding thread of this test (a sanitizer may run one of its own).
  const int idle_threads = ThreadCount();
  std::vector<unsigned char> chained = FixtureBytes("chained.ogg");
  std::vector<unsigned char> mono = FixtureBytes("mono11.ogg");
  PluginHarness harness;
  harness.host.keep_pcm = false;
  PlaybackPoint point;
  point.Attach(harness.host);
  harness.instance.SetFileName(&harness.instance, "cycle.ogg");

  auto cycle = [&](int i, bool to_the_end) {
    harness.host.ResetRecords();
    HostStreamOptions options;
    options.seekable = i % 3 != 0;
    harness.host.SetStream(i % 2 ? chained : mono, options);
    point.Arm(to_the_end ? -1 : 1 + i % 6);
    if (harness.instance.Open(&harness.instance) != 1) return false;
    bool reached = point.Wait();
    harness.Close();
    return reached && harness.host.CountOf(HostCallKind::kOutputClose) == 1;
  };

  // The playbacks run on a thread of their own, started after the first
  // measurement and joined before the second: its malloc cache of freed
  // blocks goes back to the allocator when it ends, as the decoding
  // threads' caches do, and is not counted as held.
  // Warming up, every playback runs to its end, so that the host's record
  // vectors reach their largest; later, most stop early and every tenth
  // runs to its end.
  auto cycles_on_a_thread = [&](int count, bool warm_up) {
    int failed = 0;
    std::thread worker([&] {
      for (int i = 0; i < count; ++i) failed += cycle(i, warm_up || i % 10 == 0) ? 0 : 1;
    });
    worker.join();
    return failed;
  };
  ASSERT_EQ(cycles_on_a_thread(kWarmUp, true), 0);
  int threads_before = ThreadCountSettledTo(idle_threads);
  size_t heap_before = LiveHeapBytes();
  int failed = cycles_on_a_thread(kCycles, false);
  int threads_after = ThreadCountSettledTo(threads_before);
  size_t heap_after = LiveHeapBytes();
  long growth = static_cast<long>(heap_after) - static_cast<long>(heap_before);

  printf("[ stress   ] %d playbacks: live heap %zu -> %zu bytes (%+ld), threads %d -> %d\n",
         kCycles, heap_before, heap_after, growth, threads_before, threads_after);
  EXPECT_EQ(failed, 0) << "playbacks without exactly one OutputClose";
  EXPECT_EQ(threads_after, threads_before);
  EXPECT_LE(growth, kHeapNoiseBytes);
}

}  // namespace
