// The benchmark: the plug-in driven as the host drives it against a bare
// libvorbisfile loop, seek and GetInfo latency (also beside a player's
// real-time output, playing and paused), Open of a chained file, host
// calls against a pass-through adaptor, memory and threads over many
// Open/Close cycles, and the heap change over many failed Opens and over
// many Open/Close cycles of a chained file. Prints figures only.
//
//   vorbis_bench [--data DIR] [--reps N] [--label NAME] [--results FILE]
//                [--sections decode,float,seek,info,player,open,hostcalls,memory,reopen] [--cycles N]
//                [--files stereo44_q5,mono22_q0,six48_q3] [--reopens N]
//                [--failing FUZZ_INPUT] [--chained FILE.ogg]
//   vorbis_bench --dump-pcm IN.ogg OUT.raw   bare ov_read decode to raw PCM
//   vorbis_bench --compare A.raw B.raw       largest sample difference
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "bench/bench_support.h"
#include "fuzz/fuzz_script.h"
#include "host/host_services.h"
#include "host/player.h"
#include "host/plugin_module.h"
#include "host/read_file.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/process_stats.h"
#include "playback/float_to_pcm16.h"
#include "reference/direct_decode.h"

namespace {

struct Options {
  std::string data = "build/bench-data";
  int reps = 5;
  std::string label = "bench";
  std::string results;
  std::string sections = "decode,float,seek,info,player,open,hostcalls,memory,reopen";
  int cycles = 1000;
  int reopens = 10000;
  // A fuzz input (host script and stream) whose Open fails, and a chained file.
  std::string failing = "fuzz/regressions/chained-open-leak";
  std::string chained = "tests/fixtures/chained.ogg";
  std::string files;  // decode and float sections: only these keys (empty: all)
  bool WantsFile(const char* key) const {
    return files.empty() || ("," + files + ",").find(std::string(",") + key + ",") != std::string::npos;
  }
  bool Wants(const char* section) const {
    std::string list = "," + sections + ",";
    return list.find(std::string(",") + section + ",") != std::string::npos;
  }
};

double StreamSeconds(const std::vector<unsigned char>& bytes) {
  DirectDecoder decoder(bytes, true);
  return decoder.opened() ? ov_time_total(decoder.file(), -1) : 0;
}

// ---------------------------------------------------------------- decoding

struct DecodeRun {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;  // the whole process; its other threads wait
  uint64_t digest = 0;
  int64_t bytes = 0;
};

// (a) The plug-in as the host drives it: Open, the decoding thread, every
// block read by OutputWrite, until OutputClose.
DecodeRun DecodeThroughPlugin(const std::vector<unsigned char>& bytes) {
  DecodeRun run;
  Digest digest;
  Session session(Plugin());
  session.host.keep_pcm = false;
  session.host.on_write = [&digest](const OutputBlock& block) { digest.Add(block.pcm, block.byte_count); };
  if (!session.Initialise()) return run;
  session.host.SetStream(bytes);
  double cpu_start = ProcessCpuSeconds();
  double start = MonotonicSeconds();
  Session::Playback playback = session.Play(INFINITE, "bench.ogg");
  if (playback.opened == 1 && playback.ended) {
    run.seconds = MonotonicSeconds() - start;
    run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
    run.ok = true;
  }
  run.digest = digest.Value();
  run.bytes = digest.bytes;
  return run;
}

enum class BareKind { kRead, kReadFloat };

struct BareJob {
  const std::vector<unsigned char>* bytes;
  BareKind kind;
  Digest digest;
  bool ok = false;
};

void BareLoop(BareJob* job) {
  auto decoder = std::make_unique<DirectDecoder>(*job->bytes, true);
  if (!decoder->opened()) return;
  if (job->kind == BareKind::kRead) {
    const unsigned char* pcm;
    long got;
    while (decoder->Next(&pcm, &got)) job->digest.Add(pcm, static_cast<size_t>(got));
  } else {
    auto* buffer = static_cast<int16_t*>(malloc(kLargestBlockBytes));
    int channels = ov_info(decoder->file(), -1)->channels;
    float** pcm = nullptr;
    long samples;
    while (decoder->NextFloat(&pcm, static_cast<int>(kLargestBlockBytes / (2 * channels)), &samples)) {
      FloatToPcm16(pcm, channels, samples, buffer);
      job->digest.Add(buffer, static_cast<size_t>(samples * 2 * channels));
      channels = ov_info(decoder->file(), -1)->channels;
    }
    free(buffer);
  }
  job->ok = true;
}

DWORD WINAPI BareThread(LPVOID raw) {
  BareLoop(static_cast<BareJob*>(raw));
  return 0;
}

// (b) A bare ov_read loop over the same memory, on a thread of its own as
// the plug-in's decoder is, reading every byte as the host does.
DecodeRun DecodeBare(const std::vector<unsigned char>& bytes, BareKind kind) {
  DecodeRun run;
  BareJob job{&bytes, kind, {}};
  double cpu_start = ProcessCpuSeconds();
  double start = MonotonicSeconds();
  HANDLE thread = CreateThread(nullptr, 0, BareThread, &job, 0, nullptr);
  if (thread == nullptr) return run;
  WaitForSingleObject(thread, INFINITE);
  run.seconds = MonotonicSeconds() - start;
  run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
  CloseHandle(thread);
  run.ok = job.ok;
  run.digest = job.digest.Value();
  run.bytes = job.digest.bytes;
  return run;
}

struct BenchFile {
  const char* name;
  const char* key;
};
const BenchFile kDecodeFiles[] = {
    {"stereo44_q5.ogg", "stereo44_q5"},
    {"mono22_q0.ogg", "mono22_q0"},
    {"six48_q3.ogg", "six48_q3"},
};

void SectionDecode(const Options& options, Results& results) {
  printf("== decode: plug-in (a) against a bare ov_read loop (b), at least %d alternations\n", options.reps);
  for (const BenchFile& file : kDecodeFiles) {
    if (!options.WantsFile(file.key)) continue;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(options.data + "/" + file.name, &bytes)) {
      fprintf(stderr, "bench: cannot read %s/%s (run bench/make_data.sh)\n", options.data.c_str(),
              file.name);
      exit(2);
    }
    double audio_seconds = StreamSeconds(bytes);
    std::vector<double> a, b, a_cpu, b_cpu, paired;
    bool same = true;
    // Short files get more alternations, up to 10 s of decoding or five
    // times the count asked, so that their medians rest on as much time.
    double spent = 0;
    for (int rep = 0; rep < options.reps || (spent < 10 && rep < 5 * options.reps); ++rep) {
      // ABBA order: neither side always runs on what the other left warm.
      DecodeRun pa, pb;
      if (rep % 2 == 0) {
        pa = DecodeThroughPlugin(bytes);
        pb = DecodeBare(bytes, BareKind::kRead);
      } else {
        pb = DecodeBare(bytes, BareKind::kRead);
        pa = DecodeThroughPlugin(bytes);
      }
      spent += pa.seconds + pb.seconds;
      paired.push_back(pa.seconds / pb.seconds);
      if (!pa.ok || !pb.ok) {
        fprintf(stderr, "bench: decoding %s failed\n", file.name);
        exit(2);
      }
      same = same && pa.digest == pb.digest && pa.bytes == pb.bytes;
      a.push_back(pa.seconds);
      b.push_back(pb.seconds);
      a_cpu.push_back(pa.cpu_seconds);
      b_cpu.push_back(pb.cpu_seconds);
    }
    std::string key = std::string("decode.") + file.key;
    double ma = Median(a), mb = Median(b);
    results.Put(key + ".audio_s", audio_seconds);
    results.Put(key + ".plugin_s", ma);
    results.Put(key + ".bare_s", mb);
    results.Put(key + ".plugin_x_realtime", audio_seconds / ma);
    results.Put(key + ".bare_x_realtime", audio_seconds / mb);
    results.Put(key + ".ratio_a_b", ma / mb);
    // Each alternation's own ratio: a machine that slows down for a while
    // slows both sides of it, so their median drifts least.
    results.Put(key + ".ratio_a_b_paired", Median(paired));
    results.Put(key + ".alternations", static_cast<double>(paired.size()));
    results.Put(key + ".plugin_min_s", *std::min_element(a.begin(), a.end()));
    results.Put(key + ".bare_min_s", *std::min_element(b.begin(), b.end()));
    results.Put(key + ".plugin_cpu_s", Median(a_cpu));
    results.Put(key + ".bare_cpu_s", Median(b_cpu));
    results.Put(key + ".ratio_a_b_cpu", Median(a_cpu) / Median(b_cpu));
    results.Put(key + ".pcm_identical", same ? 1 : 0);
  }
}

// ov_read's own conversion against ov_read_float and our SSE2 conversion.
void SectionFloat(const Options& options, Results& results) {
  printf("== conversion: bare ov_read against ov_read_float + SSE2 conversion\n");
  for (const BenchFile& file : kDecodeFiles) {
    if (!options.WantsFile(file.key)) continue;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(options.data + "/" + file.name, &bytes)) exit(2);
    std::vector<double> r, f, r_cpu, f_cpu;
    bool same = true;
    for (int rep = 0; rep < options.reps; ++rep) {
      DecodeRun pr = DecodeBare(bytes, BareKind::kRead);
      DecodeRun pf = DecodeBare(bytes, BareKind::kReadFloat);
      same = same && pr.digest == pf.digest && pr.bytes == pf.bytes;
      r.push_back(pr.seconds);
      f.push_back(pf.seconds);
      r_cpu.push_back(pr.cpu_seconds);
      f_cpu.push_back(pf.cpu_seconds);
    }
    std::string key = std::string("float.") + file.key;
    results.Put(key + ".ov_read_s", Median(r));
    results.Put(key + ".ov_read_float_sse2_s", Median(f));
    results.Put(key + ".ratio_float_read", Median(f) / Median(r));
    results.Put(key + ".ov_read_cpu_s", Median(r_cpu));
    results.Put(key + ".ov_read_float_sse2_cpu_s", Median(f_cpu));
    results.Put(key + ".ratio_float_read_cpu", Median(f_cpu) / Median(r_cpu));
    results.Put(key + ".pcm_identical", same ? 1 : 0);
  }
}

// ---------------------------------------------------------------- seeking

uint64_t NextRandom(uint64_t* state) {
  // splitmix64: a fixed seed gives the same targets on every build.
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Seconds in, milliseconds out, under "<prefix>.count/median_ms/p99_ms/max_ms".
void PutLatency(Results& results, const std::string& prefix, std::vector<double> seconds) {
  for (double& v : seconds) v *= 1000;
  results.Put(prefix + ".count", static_cast<double>(seconds.size()));
  results.Put(prefix + ".median_ms", Median(seconds));
  results.Put(prefix + ".p99_ms", Percentile(seconds, 0.99));
  results.Put(prefix + ".max_ms", Maximum(seconds));
}

void SectionSeek(const Options& options, Results& results) {
  constexpr int kTargets = 200;
  printf("== seek: Seek to the first OutputWrite at the target, %d seeded targets\n", kTargets);
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(options.data + "/stereo44_q5.ogg", &bytes)) exit(2);
  const int length_ms = static_cast<int>(StreamSeconds(bytes) * 1000);
  uint64_t seed = 20260101;
  std::vector<unsigned int> targets;
  for (int i = 0; i < kTargets; ++i) {
    // A minute short of the end: the test host's output never blocks, so
    // from a target just before the end the decoder could finish the file
    // before the host asks its next seek (a decode of 2 s takes 4 ms).
    targets.push_back(static_cast<unsigned int>(NextRandom(&seed) % (length_ms - 60000)));
  }
  // A block of 8192 stereo frames is 186 ms; its position is the time after it.
  constexpr int kBlockWindowMs = 190;

  // From inside OutputWrite: the lock is re-entrant there and the request
  // applies at the decoding thread's next iteration.
  {
    Session session(Plugin());
    HostServices& host = session.host;
    PluginInstance& instance = session.instance;
    host.keep_pcm = false;
    session.Initialise();
    Digest digest;
    size_t next = 0;
    bool waiting = false;
    bool finished = false;
    unsigned int target = 0;
    double asked = 0;
    int misses = 0;
    std::vector<double> latency;
    host.on_write = [&](const OutputBlock& block) {
      double now = MonotonicSeconds();
      digest.Add(block.pcm, block.byte_count);
      if (waiting) {
        latency.push_back(now - asked);
        int at = block.position_ms;
        if (at < static_cast<int>(target) || at > static_cast<int>(target) + kBlockWindowMs) ++misses;
        waiting = false;
      }
      if (next < targets.size()) {
        target = targets[next++];
        waiting = true;
        asked = MonotonicSeconds();
        instance.Seek(&instance, target);
      } else if (!finished) {
        finished = true;
        instance.Seek(&instance, static_cast<unsigned int>(length_ms - 300));
      }
    };
    session.Play(bytes, {}, INFINITE, "bench.ogg");
    PutLatency(results, "seek.in_write", latency);
    results.Put("seek.in_write.not_at_target", misses);
  }

  // From the host's own thread, as a user interface would; Seek waits for
  // the lock while a block decodes.
  {
    Session session(Plugin());
    HostServices& host = session.host;
    PluginInstance& instance = session.instance;
    host.keep_pcm = false;
    session.Initialise();
    std::atomic<int> pending{-1};  // target awaited, -1 none
    std::atomic<int> asked_returned{0};
    std::atomic<int> misses{0};
    std::atomic<int64_t> first_block_at_ns{0};
    host.on_write = [&](const OutputBlock& block) {
      int want = pending.load();
      if (want < 0) return;
      bool at = block.position_ms >= want && block.position_ms <= want + kBlockWindowMs;
      if (at) {
        first_block_at_ns.store(static_cast<int64_t>(MonotonicSeconds() * 1e9));
        pending.store(-1);
      } else if (asked_returned.load()) {
        fprintf(stderr, "bench: block at %d ms after Seek(%d)\n", block.position_ms, want);
        ++misses;
      }
    };
    session.Open(bytes, {}, "bench.ogg");
    std::vector<double> latency;
    uint64_t pause_seed = 77;
    for (unsigned int t : targets) {
      // A pause of 0-3 ms so the requests fall anywhere within a block.
      double until = MonotonicSeconds() + static_cast<double>(NextRandom(&pause_seed) % 3000) * 1e-6;
      while (MonotonicSeconds() < until) {
      }
      asked_returned.store(0);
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
      latency.push_back(static_cast<double>(first_block_at_ns.load()) * 1e-9 - asked);
    }
    instance.Seek(&instance, static_cast<unsigned int>(length_ms - 300));
    session.WaitForEnd(INFINITE);
    session.Close();
    session.Shutdown();
    PutLatency(results, "seek.from_host_thread", latency);
    results.Put("seek.from_host_thread.not_at_target", misses.load());
  }
}

// ---------------------------------------------------------------- GetInfo

void SectionInfo(const Options& options, Results& results) {
  printf("== GetInfo while playing, from the host's thread\n");
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(options.data + "/stereo44_q5.ogg", &bytes)) exit(2);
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

// ---------------------------------------------------------------- a player's output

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

// Under the player-like host: an output ring of 500 ms drained in real time,
// a UI thread polling GetInfo every 5 ms and seeking every 10th poll, while
// playing and during a 3 s pause; then seeks around a flush of the output,
// timed to the first block at the target.
void SectionPlayer(const Options& options, Results& results) {
  printf("== player: GetInfo and Seek beside an output that blocks in real time\n");
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(options.data + "/stereo44_q5.ogg", &bytes)) exit(2);
  const unsigned int range_ms = static_cast<unsigned int>(StreamSeconds(bytes) * 1000) - 60000;
  Player player(Plugin(), {.ring_ms = 500, .speed = 1.0});
  player.session.host.keep_pcm = false;
  player.Initialise();
  player.Open(bytes, {}, "bench.ogg");
  UiThreadOptions ui_options{.interval_ms = 5, .seek_every = 10, .seek_range_ms = range_ms, .seed = 5};
  // The pause ends before the UI thread is stopped: where GetInfo waits for
  // the paused output, stopping it first would never return.
  auto poll_for = [&](const char* key, DWORD ms, bool paused) {
    player.output.Pause(paused);
    UiThread ui(&player.session.instance, ui_options);
    Sleep(ms);
    player.output.Pause(false);
    ui.Stop();
    PutLatency(results, std::string("player.") + key + ".info", ui.info_seconds);
    PutLatency(results, std::string("player.") + key + ".seek", ui.seek_seconds);
  };
  poll_for("playing", 4000, false);
  poll_for("paused", 3000, true);

  // A block of 8192 stereo frames is 186 ms; its position is the time after it.
  constexpr int kBlockWindowMs = 190;
  uint64_t seed = 31;
  // Flush first, as a player does whose Seek used to wait for the output;
  // and, paused, the other way round, which leaves the decoding thread no
  // moment to fill the emptied ring before the request is in.
  struct Order {
    const char* key;
    bool paused;
    bool flush_first;
  };
  for (Order order : {Order{"player.flush_seek_playing", false, true}, Order{"player.flush_seek_paused", true, true},
                      Order{"player.seek_flush_paused", true, false}}) {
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
      unsigned int target = static_cast<unsigned int>(NextRandom(&seed) % range_ms);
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
    }
    std::string key = order.key;
    PutLatency(results, key, latency);
    results.Put(key + ".most_stale_blocks", most_stale);
    results.Put(key + ".missed", missed);
    results.Put(key + ".resumed_to_return", rescued);
  }
  player.output.Pause(false);
  player.Stop();
}

// ---------------------------------------------------------------- Open

// Service wrappers that hold the decoding thread back until the Open being
// measured has returned, so that the host's counts are Open's alone.
thread_local bool t_measuring_thread = false;
StreamReadFn g_host_read = nullptr;
StreamSeekFn g_host_seek = nullptr;
HANDLE g_open_done = nullptr;

// A host on a slow share: every read and seek costs this long.
DWORD g_call_sleep_ms = 0;

int PLUGIN_CALL HeldRead(void* dest, int wanted, int* delivered) {
  if (!t_measuring_thread) WaitForSingleObject(g_open_done, INFINITE);
  if (g_call_sleep_ms != 0) Sleep(g_call_sleep_ms);
  return g_host_read(dest, wanted, delivered);
}

int PLUGIN_CALL HeldSeek(int offset, int origin, int* position) {
  if (!t_measuring_thread) WaitForSingleObject(g_open_done, INFINITE);
  if (g_call_sleep_ms != 0) Sleep(g_call_sleep_ms);
  return g_host_seek(offset, origin, position);
}

// Puts the wrappers in front of the host's stream services; this thread is
// the one measured.
void HoldStreamCalls(PluginInstance& instance) {
  g_host_read = instance.StreamRead;
  g_host_seek = instance.StreamSeek;
  instance.StreamRead = HeldRead;
  instance.StreamSeek = HeldSeek;
  t_measuring_thread = true;
}

// Host calls and time of one Open and, if asked, of playing on to the end.
struct HostCallRun {
  double open_seconds = 0;
  int64_t open_reads = 0, open_seeks = 0;
  int64_t play_reads = 0, play_seeks = 0;  // after Open, to the end
};

HostCallRun RunThroughPlugin(const std::vector<unsigned char>& bytes, bool play) {
  HostCallRun run;
  Session session(Plugin());
  HostServices& host = session.host;
  host.keep_pcm = false;
  HoldStreamCalls(session.instance);
  g_open_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  session.Initialise();
  host.SetStream(bytes);
  double start = MonotonicSeconds();
  int opened = session.Open("bench.ogg");
  run.open_seconds = MonotonicSeconds() - start;
  run.open_reads = host.ReadCalls();
  run.open_seeks = host.SeekCalls();
  SetEvent(g_open_done);
  if (opened != 1) {
    fprintf(stderr, "bench: Open failed\n");
    exit(2);
  }
  if (play) {
    session.WaitForEnd(INFINITE);
    run.play_reads = host.ReadCalls() - run.open_reads;
    run.play_seeks = host.SeekCalls() - run.open_seeks;
  }
  session.Close();
  session.Shutdown();
  CloseHandle(g_open_done);
  return run;
}

struct OpenRun {
  double seconds = 0;
  int64_t reads = 0, seeks = 0, tells = 0;
};

OpenRun OpenThroughLibrary(const std::vector<unsigned char>& bytes) {
  OpenRun run;
  double start = MonotonicSeconds();
  auto decoder = std::make_unique<DirectDecoder>(bytes, true);
  run.seconds = MonotonicSeconds() - start;
  if (!decoder->opened()) {
    fprintf(stderr, "bench: ov_open_callbacks failed\n");
    exit(2);
  }
  run.reads = decoder->stream().reads;
  run.seeks = decoder->stream().seeks;
  run.tells = decoder->stream().tells;
  return run;
}

void SectionOpen(const Options& options, Results& results) {
  printf("== Open: plug-in against the library's ov_open_callbacks over memory\n");
  const BenchFile files[] = {{"chain200.ogg", "chain200"}, {"single200.ogg", "single200"}};
  int reps = options.reps < 5 ? 5 : options.reps * 3;
  for (const BenchFile& file : files) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(options.data + "/" + file.name, &bytes)) exit(2);
    std::vector<double> a, b;
    HostCallRun pa;
    OpenRun pb;
    for (int rep = 0; rep < reps; ++rep) {
      pa = RunThroughPlugin(bytes, false);
      pb = OpenThroughLibrary(bytes);
      a.push_back(pa.open_seconds * 1000);
      b.push_back(pb.seconds * 1000);
    }
    std::string key = std::string("open.") + file.key;
    results.Put(key + ".plugin_ms", Median(a));
    results.Put(key + ".library_ms", Median(b));
    results.Put(key + ".ratio", Median(a) / Median(b));
    results.Put(key + ".host_reads", static_cast<double>(pa.open_reads));
    results.Put(key + ".host_seeks", static_cast<double>(pa.open_seeks));
    results.Put(key + ".library_reads", static_cast<double>(pb.reads));
    results.Put(key + ".library_seeks", static_cast<double>(pb.seeks));
    results.Put(key + ".library_tells", static_cast<double>(pb.tells));
  }
}

// ---------------------------------------------------------------- host calls

// The baseline: the adaptor as it was before its buffer, kept here only to
// measure against. Every library call goes straight to the host, and each
// seek asks the host for the position again with StreamSeek(0, 1).
size_t PassThroughRead(void* dest, size_t size, size_t count, void* source) {
  auto* instance = static_cast<PluginInstance*>(source);
  int delivered = 0;
  if (!instance->StreamRead(dest, static_cast<int>(size * count), &delivered)) return static_cast<size_t>(-1);
  return static_cast<size_t>(delivered);
}

int PassThroughSeek(void* source, ogg_int64_t offset, int origin) {
  auto* instance = static_cast<PluginInstance*>(source);
  int position = 0;
  if (!instance->StreamSeek(static_cast<int>(offset), origin, &position)) return -1;
  if (!instance->StreamSeek(0, 1, &position)) return -1;
  return position;
}

long PassThroughTell(void* source) {
  auto* instance = static_cast<PluginInstance*>(source);
  int position = 0;
  return instance->StreamSeek(0, 1, &position) ? position : -1;
}

const ov_callbacks kPassThroughCallbacks = {PassThroughRead, PassThroughSeek, nullptr, PassThroughTell};

HostCallRun RunThroughPassThrough(const std::vector<unsigned char>& bytes, bool play) {
  HostCallRun run;
  // Only the host's half of the record: the plug-in is not initialised.
  Session session(Plugin());
  HostServices& host = session.host;
  HoldStreamCalls(session.instance);
  host.SetStream(bytes);
  double start = MonotonicSeconds();
  auto decoder = std::make_unique<DirectDecoder>(&session.instance, kPassThroughCallbacks);
  run.open_seconds = MonotonicSeconds() - start;
  run.open_reads = host.ReadCalls();
  run.open_seeks = host.SeekCalls();
  if (!decoder->opened()) {
    fprintf(stderr, "bench: ov_open_callbacks failed over the pass-through adaptor\n");
    exit(2);
  }
  if (play) {
    const unsigned char* pcm;
    long got;
    while (decoder->Next(&pcm, &got)) {
    }
    run.play_reads = host.ReadCalls() - run.open_reads;
    run.play_seeks = host.SeekCalls() - run.open_seeks;
  }
  return run;
}

void PutHostCalls(Results& results, const std::string& key, const HostCallRun& plugin,
                  const HostCallRun& baseline) {
  results.Put(key + ".open_reads", static_cast<double>(plugin.open_reads));
  results.Put(key + ".open_seeks", static_cast<double>(plugin.open_seeks));
  results.Put(key + ".open_calls", static_cast<double>(plugin.open_reads + plugin.open_seeks));
  results.Put(key + ".baseline_open_reads", static_cast<double>(baseline.open_reads));
  results.Put(key + ".baseline_open_seeks", static_cast<double>(baseline.open_seeks));
  results.Put(key + ".baseline_open_calls", static_cast<double>(baseline.open_reads + baseline.open_seeks));
  results.Put(key + ".open_calls_ratio", static_cast<double>(plugin.open_reads + plugin.open_seeks) /
                                             static_cast<double>(baseline.open_reads + baseline.open_seeks));
}

void SectionHostCalls(const Options& options, Results& results) {
  printf("== host calls: the plug-in against the pass-through adaptor it had before, over the same host\n");
  std::vector<unsigned char> chain, single, stereo;
  if (!ReadWholeFile(options.data + "/chain200.ogg", &chain) || !ReadWholeFile(options.data + "/single200.ogg", &single) ||
      !ReadWholeFile(options.data + "/stereo44_q5.ogg", &stereo)) {
    exit(2);
  }
  PutHostCalls(results, "hostcalls.single200", RunThroughPlugin(single, false),
               RunThroughPassThrough(single, false));
  PutHostCalls(results, "hostcalls.chain200", RunThroughPlugin(chain, false),
               RunThroughPassThrough(chain, false));

  // Playback of a seekable file, per minute of audio.
  double minutes = StreamSeconds(stereo) / 60;
  HostCallRun plugin = RunThroughPlugin(stereo, true);
  HostCallRun baseline = RunThroughPassThrough(stereo, true);
  results.Put("hostcalls.play.reads_per_min", static_cast<double>(plugin.play_reads) / minutes);
  results.Put("hostcalls.play.seeks_per_min", static_cast<double>(plugin.play_seeks) / minutes);
  results.Put("hostcalls.play.baseline_reads_per_min", static_cast<double>(baseline.play_reads) / minutes);
  results.Put("hostcalls.play.baseline_seeks_per_min", static_cast<double>(baseline.play_seeks) / minutes);
  results.Put("hostcalls.play.reads_ratio",
              static_cast<double>(plugin.play_reads) / static_cast<double>(baseline.play_reads));

  // Open over a host whose every call takes 1 ms, as on a share across a
  // local network. One run each: the sleeps dwarf any noise.
  g_call_sleep_ms = 1;
  struct {
    const char* key;
    const std::vector<unsigned char>* bytes;
  } slow[] = {{"slowhost.chain200", &chain}, {"slowhost.single200", &single}};
  for (const auto& file : slow) {
    HostCallRun p = RunThroughPlugin(*file.bytes, false);
    HostCallRun b = RunThroughPassThrough(*file.bytes, false);
    std::string key = file.key;
    results.Put(key + ".open_ms", p.open_seconds * 1000);
    results.Put(key + ".baseline_open_ms", b.open_seconds * 1000);
    results.Put(key + ".open_time_ratio", p.open_seconds / b.open_seconds);
  }
  g_call_sleep_ms = 0;
}

// ---------------------------------------------------------------- memory

void PutStats(Results& results, const std::string& key, const ProcessStats& s) {
  results.Put(key + ".heap_in_use_kib", static_cast<double>(s.heap_in_use_bytes) / 1024);
  results.Put(key + ".private_kib", static_cast<double>(s.private_bytes) / 1024);
  results.Put(key + ".resident_kib", static_cast<double>(s.resident_bytes) / 1024);
  results.Put(key + ".threads", s.threads);
}

void SectionMemory(const Options& options, Results& results) {
  const int kCycles = options.cycles;
  printf("== memory and threads over %d Open/Close cycles\n", kCycles);
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(options.data + "/short10.ogg", &bytes)) exit(2);
  Session session(Plugin());
  HostServices& host = session.host;
  host.keep_pcm = false;
  ProcessStats playing;
  HANDLE first_block = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE measured = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // past the block measured
  std::atomic<int> blocks{0};
  host.on_write = [&](const OutputBlock&) {
    int block = ++blocks;
    if (block == 1) SetEvent(first_block);
    if (block == 20) playing = ReadProcessStats();
    if (block == 25) SetEvent(measured);
  };
  session.Initialise();
  host.SetStream(bytes);
  auto cycle = [&](bool wait_for_blocks) {
    host.ResetRecords();
    blocks.store(0);
    ResetEvent(first_block);
    ResetEvent(measured);
    if (session.Open("bench.ogg") != 1) {
      fprintf(stderr, "bench: Open failed in a cycle\n");
      exit(2);
    }
    // Let the thread decode a block so that every cycle runs the whole path.
    WaitForSingleObject(first_block, 10000);
    if (wait_for_blocks) WaitForSingleObject(measured, 10000);
    session.Close();
    host.SetStream(bytes);
  };
  ProcessStats idle = ReadProcessStats();
  cycle(true);  // warm-up: the allocator and the thread library settle
  ProcessStats before = ReadProcessStats();
  for (int i = 1; i < kCycles; ++i) cycle(false);
  ProcessStats after = ReadProcessStats();
  session.Shutdown();
  CloseHandle(first_block);
  CloseHandle(measured);
  PutStats(results, "memory.before_first_open", idle);
  PutStats(results, "memory.playing", playing);
  PutStats(results, "memory.after_1_cycle", before);
  PutStats(results, "memory.after_cycles", after);
  results.Put("memory.cycles", kCycles);
  results.Put("memory.playing_heap_over_idle_kib",
              static_cast<double>(playing.heap_in_use_bytes - idle.heap_in_use_bytes) / 1024);
  results.Put("memory.delta_heap_kib",
              static_cast<double>(after.heap_in_use_bytes - before.heap_in_use_bytes) / 1024);
  results.Put("memory.delta_private_kib",
              static_cast<double>(after.private_bytes - before.private_bytes) / 1024);
  results.Put("memory.delta_threads", after.threads - before.threads);
}

// ---------------------------------------------------------------- reopen

// What a player keeps that retries a file it cannot open, or scans a folder:
// the heap change over many Opens that fail inside the library (a chained
// stream whose later link cannot be read) and over many Open/Close cycles of
// a chained file, each counted from the end of one warm-up call.
void SectionReopen(const Options& options, Results& results) {
  const int kOpens = options.reopens;
  printf("== heap over %d failed Opens and %d Open/Close cycles of a chained file\n", kOpens, kOpens);
  std::vector<unsigned char> input, chained;
  FuzzScript script;
  if (!ReadWholeFile(options.failing.c_str(), &input) || !ParseFuzzScript(input.data(), input.size(), &script) ||
      !ReadWholeFile(options.chained.c_str(), &chained)) {
    fprintf(stderr, "bench: cannot read %s or %s\n", options.failing.c_str(), options.chained.c_str());
    exit(2);
  }
  const std::vector<unsigned char> failing(script.stream, script.stream + script.stream_size);
  Session session(Plugin());
  session.host.keep_pcm = false;
  session.Initialise();
  auto measure = [&](const char* key, auto&& once) {
    for (int i = 0; i < 10; ++i) once();  // warm-up: the allocator and the thread library settle
    ProcessStats before = ReadProcessStats();
    double start = MonotonicSeconds();
    for (int i = 1; i < kOpens; ++i) once();
    double seconds = MonotonicSeconds() - start;
    ProcessStats after = ReadProcessStats();
    std::string prefix = std::string("reopen.") + key;
    double heap = static_cast<double>(after.heap_in_use_bytes - before.heap_in_use_bytes);
    results.Put(prefix + ".delta_heap_kib", heap / 1024);
    results.Put(prefix + ".heap_per_open_bytes", heap / (kOpens - 1));
    results.Put(prefix + ".delta_committed_kib",
                static_cast<double>(after.committed_bytes - before.committed_bytes) / 1024);
    results.Put(prefix + ".open_ms", seconds * 1000 / (kOpens - 1));
  };
  measure("failed", [&] {
    session.host.ResetRecords();
    session.host.FailReads(script.read_fault);
    if (session.Open(failing, HostStreamFor(script)) != 0) {
      fprintf(stderr, "bench: %s opened\n", options.failing.c_str());
      exit(2);
    }
  });
  measure("chained", [&] {
    session.host.ResetRecords();
    session.host.FailReads({});
    if (session.Open(chained) != 1) {
      fprintf(stderr, "bench: %s did not open\n", options.chained.c_str());
      exit(2);
    }
    session.Close();
  });
  session.Shutdown();
  results.Put("reopen.opens", kOpens);
}

// ---------------------------------------------------------------- tools

int DumpPcm(const char* in, const char* out) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(in, &bytes)) {
    fprintf(stderr, "bench: cannot read %s\n", in);
    return 2;
  }
  auto decoder = std::make_unique<DirectDecoder>(bytes, true);
  if (!decoder->opened()) {
    fprintf(stderr, "bench: %s is not Ogg Vorbis\n", in);
    return 2;
  }
  FILE* sink = fopen(out, "wb");
  if (sink == nullptr) return 2;
  const unsigned char* pcm;
  long got;
  while (decoder->Next(&pcm, &got)) fwrite(pcm, 1, static_cast<size_t>(got), sink);
  fclose(sink);
  return 0;
}

int ComparePcm(const char* a_path, const char* b_path) {
  std::vector<unsigned char> a, b;
  if (!ReadWholeFile(a_path, &a) || !ReadWholeFile(b_path, &b)) return 2;
  size_t samples = (a.size() < b.size() ? a.size() : b.size()) / 2;
  int largest = 0;
  size_t differing = 0;
  for (size_t i = 0; i < samples; ++i) {
    int x = static_cast<int16_t>(a[2 * i] | (a[2 * i + 1] << 8));
    int y = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    int d = x > y ? x - y : y - x;
    if (d != 0) ++differing;
    if (d > largest) largest = d;
  }
  printf("max_abs_diff %d differing %zu samples %zu same_length %d\n", largest, differing, samples,
         a.size() == b.size() ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        fprintf(stderr, "bench: %s needs a value\n", arg.c_str());
        exit(2);
      }
      return argv[++i];
    };
    if (arg == "--dump-pcm" && i + 2 < argc) return DumpPcm(argv[i + 1], argv[i + 2]);
    if (arg == "--compare" && i + 2 < argc) return ComparePcm(argv[i + 1], argv[i + 2]);
    if (arg == "--data") options.data = value();
    else if (arg == "--reps") options.reps = atoi(value().c_str());
    else if (arg == "--label") options.label = value();
    else if (arg == "--results") options.results = value();
    else if (arg == "--sections") options.sections = value();
    else if (arg == "--cycles") options.cycles = atoi(value().c_str());
    else if (arg == "--files") options.files = value();
    else if (arg == "--reopens") options.reopens = atoi(value().c_str());
    else if (arg == "--failing") options.failing = value();
    else if (arg == "--chained") options.chained = value();
    else {
      fprintf(stderr, "bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.reps < 1) options.reps = 1;
  if (options.reopens < 2) options.reopens = 2;
  Results results(options.label);
  if (!options.results.empty() && !results.OpenFile(options.results.c_str())) {
    fprintf(stderr, "bench: cannot write %s\n", options.results.c_str());
    return 2;
  }
  printf("vorbis_bench %s (%s)\n", options.label.c_str(), BenchModulePath());
  if (options.Wants("decode")) SectionDecode(options, results);
  if (options.Wants("float")) SectionFloat(options, results);
  if (options.Wants("seek")) SectionSeek(options, results);
  if (options.Wants("info")) SectionInfo(options, results);
  if (options.Wants("player")) SectionPlayer(options, results);
  if (options.Wants("open")) SectionOpen(options, results);
  if (options.Wants("hostcalls")) SectionHostCalls(options, results);
  if (options.Wants("memory")) SectionMemory(options, results);
  if (options.Wants("reopen")) SectionReopen(options, results);
  if (options.Wants("memory")) {
    results.Put("memory.peak_resident_kib", static_cast<double>(ReadProcessStats().peak_resident_bytes) / 1024);
  }
  return 0;
}
