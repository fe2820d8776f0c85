// The latency sections beside the test host's output, which never blocks:
// Seek to the first block at the target, asked from inside OutputWrite and
// from the host's own thread, and GetInfo while playing.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "host/host_services.h"
#include "host/session.h"
#include "platform/clock.h"

namespace {

// Seeded seek targets over one file, the same on every build.
struct SeekPlan {
  static constexpr int kTargets = 200;
  int length_ms = 0;
  std::vector<unsigned int> targets;
};

SeekPlan PlanSeeks(const std::vector<unsigned char>& bytes) {
  SeekPlan plan;
  plan.length_ms = static_cast<int>(StreamSeconds(bytes) * 1000);
  uint64_t seed = 20260101;
  for (int i = 0; i < SeekPlan::kTargets; ++i) {
    // A minute short of the end: the test host's output never blocks, so
    // from a target just before the end the decoder could finish the file
    // before the host asks its next seek (a decode of 2 s takes 4 ms).
    plan.targets.push_back(static_cast<unsigned int>(NextRandom(&seed) % (plan.length_ms - 60000)));
  }
  return plan;
}

// From inside OutputWrite: the lock is re-entrant there and the request
// applies at the decoding thread's next iteration.
void SeekInWrite(const std::vector<unsigned char>& bytes, const SeekPlan& plan, Results& results) {
  Session session(Plugin());
  session.host.keep_pcm = false;
  session.Initialise();
  Digest digest;
  size_t next = 0;
  bool waiting = false;
  bool finished = false;
  unsigned int target = 0;
  double asked = 0;
  int misses = 0;
  std::vector<double> latency;
  session.host.on_write = [&](const OutputBlock& block) {
    double now = MonotonicSeconds();
    digest.Add(block.pcm, block.byte_count);
    if (waiting) {
      latency.push_back(now - asked);
      int at = block.position_ms;
      if (at < static_cast<int>(target) || at > static_cast<int>(target) + kBlockWindowMs) ++misses;
      waiting = false;
    }
    if (next < plan.targets.size()) {
      target = plan.targets[next++];
      waiting = true;
      asked = MonotonicSeconds();
      session.instance.Seek(&session.instance, target);
    } else if (!finished) {
      finished = true;
      session.instance.Seek(&session.instance, static_cast<unsigned int>(plan.length_ms - 300));
    }
  };
  session.Play(bytes, {}, INFINITE, "bench.ogg");
  PutLatency(results, "seek.in_write", latency);
  results.Put("seek.in_write.not_at_target", misses);
}

// From the host's own thread, as a user interface would, at any moment of
// the decoding thread's loop. The block the decoding thread has in hand when
// Seek stores the request still comes after Seek returns; a second block not
// at the target, or none at the target within 5 s, counts as a miss.
void SeekFromHostThread(const std::vector<unsigned char>& bytes, const SeekPlan& plan, Results& results) {
  Session session(Plugin());
  HostServices& host = session.host;
  PluginInstance& instance = session.instance;
  host.keep_pcm = false;
  session.Initialise();
  std::atomic<int> pending{-1};  // target awaited, -1 none
  std::atomic<int> asked_returned{0};
  std::atomic<int> stale_blocks{0};  // after Seek returned, before the target
  int most_stale_blocks = 0;
  int misses = 0;
  std::atomic<int64_t> first_block_at_ns{0};
  host.on_write = [&](const OutputBlock& block) {
    int want = pending.load();
    if (want < 0) return;
    bool at = block.position_ms >= want && block.position_ms <= want + kBlockWindowMs;
    if (at) {
      first_block_at_ns.store(static_cast<int64_t>(MonotonicSeconds() * 1e9));
      pending.store(-1);
    } else if (asked_returned.load() && ++stale_blocks > 1) {
      fprintf(stderr, "bench: block at %d ms after Seek(%d)\n", block.position_ms, want);
    }
  };
  session.Open(bytes, {}, "bench.ogg");
  std::vector<double> latency;
  uint64_t pause_seed = 77;
  for (unsigned int t : plan.targets) {
    // A pause of 0-3 ms so the requests fall anywhere within a block.
    double until = MonotonicSeconds() + static_cast<double>(NextRandom(&pause_seed) % 3000) * 1e-6;
    while (MonotonicSeconds() < until) {
    }
    asked_returned.store(0);
    stale_blocks.store(0);
    first_block_at_ns.store(0);
    pending.store(static_cast<int>(t));
    double asked = MonotonicSeconds();
    instance.Seek(&instance, t);
    asked_returned.store(1);
    double give_up = MonotonicSeconds() + 5.0;
    while (pending.load() >= 0 && MonotonicSeconds() < give_up) Sleep(0);
    if (pending.load() >= 0) {
      fprintf(stderr, "bench: no block at %u ms after Seek\n", t);
      pending.store(-1);
      ++misses;
      continue;
    }
    most_stale_blocks = std::max(most_stale_blocks, stale_blocks.load());
    if (stale_blocks.load() > 1) ++misses;
    latency.push_back(static_cast<double>(first_block_at_ns.load()) * 1e-9 - asked);
  }
  instance.Seek(&instance, static_cast<unsigned int>(plan.length_ms - 300));
  session.WaitForEnd(INFINITE);
  session.Close();
  session.Shutdown();
  PutLatency(results, "seek.from_host_thread", latency);
  results.Put("seek.from_host_thread.not_at_target", misses);
  results.Put("seek.from_host_thread.most_stale_blocks", most_stale_blocks);
}

}  // namespace

void SectionSeek(const Options& options, Results& results) {
  printf("== seek: Seek to the first OutputWrite at the target, %d seeded targets\n", SeekPlan::kTargets);
  std::vector<unsigned char> bytes = ReadDataFile(options.data, "stereo44_q5.ogg");
  SeekPlan plan = PlanSeeks(bytes);
  SeekInWrite(bytes, plan, results);
  SeekFromHostThread(bytes, plan, results);
}

void SectionInfo(const Options& options, Results& results) {
  printf("== GetInfo while playing, from the host's thread\n");
  std::vector<unsigned char> bytes = ReadDataFile(options.data, "stereo44_q5.ogg");
  Session session(Plugin());
  HostServices& host = session.host;
  PluginInstance& instance = session.instance;
  host.keep_pcm = false;
  session.Initialise();
  Digest digest;
  std::vector<double> block_periods;
  double last_write = 0;
  host.on_write = [&](const OutputBlock& block) {
    double now = MonotonicSeconds();
    if (last_write != 0) block_periods.push_back(now - last_write);
    last_write = now;
    digest.Add(block.pcm, block.byte_count);
  };
  session.Open(bytes, {}, "bench.ogg");
  std::vector<double> latency;
  int refused = 0;
  uint64_t pause_seed = 99;
  while (!host.WaitForClose(0)) {
    StreamInfo info{};
    double start = MonotonicSeconds();
    int result = instance.GetInfo(&instance, &info);
    double took = MonotonicSeconds() - start;
    if (result == 1) latency.push_back(took);
    else ++refused;
    double until = MonotonicSeconds() + static_cast<double>(NextRandom(&pause_seed) % 2000) * 1e-6;
    while (MonotonicSeconds() < until) {
    }
  }
  session.Close();
  session.Shutdown();
  for (double& v : block_periods) v *= 1000;
  PutLatency(results, "info", latency);
  results.Put("info.refused", refused);
  results.Put("info.block_period_median_ms", Median(block_periods));
  results.Put("info.block_period_p99_ms", Percentile(block_periods, 0.99));
}
