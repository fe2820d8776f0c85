// The benchmark: the plug-in driven as the host drives it against a bare
// libvorbisfile loop, seek and GetInfo latency, Open of a chained file, host
// calls against a pass-through adaptor, and memory and threads over many
// Open/Close cycles. Prints figures only.
//
//   vorbis_bench [--data DIR] [--reps N] [--label NAME] [--results FILE]
//                [--sections decode,float,seek,info,open,hostcalls,memory] [--cycles N]
//                [--files stereo44_q5,mono22_q0,six48_q3]
//   vorbis_bench --dump-pcm IN.ogg OUT.raw   bare ov_read decode to raw PCM
//   vorbis_bench --compare A.raw B.raw       largest sample difference
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "bench/bench_support.h"
#include "playback/float_to_pcm16.h"
#include "platform/clock.h"
#include "platform/process_stats.h"
#include "tests/host/host_services.h"
#include "tests/host/plugin_module.h"

namespace {

constexpr int kBlockBytes = 32768;

struct Options {
  std::string data = "build/bench-data";
  int reps = 5;
  std::string label = "bench";
  std::string results;
  std::string sections = "decode,float,seek,info,open,hostcalls,memory";
  int cycles = 1000;
  std::string files;  // decode and float sections: only these keys (empty: all)
  bool WantsFile(const char* key) const {
    return files.empty() || ("," + files + ",").find(std::string(",") + key + ",") != std::string::npos;
  }
  bool Wants(const char* section) const {
    std::string list = "," + sections + ",";
    return list.find(std::string(",") + section + ",") != std::string::npos;
  }
};

PluginModule& Plugin() {
  static PluginModule* module = [] {
    auto* m = new PluginModule;
    if (!m->Load(DefaultModulePath())) {
      fprintf(stderr, "bench: %s\n", m->error().c_str());
      exit(2);
    }
    return m;
  }();
  return *module;
}

double StreamSeconds(const std::vector<unsigned char>& bytes) {
  MemoryStream stream;
  stream.bytes = &bytes;
  OggVorbis_File file;
  if (ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) != 0) return 0;
  double seconds = ov_time_total(&file, -1);
  ov_clear(&file);
  return seconds;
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
  HostServices host;
  host.keep_pcm = false;
  Digest digest;
  host.on_write = [&digest](const OutputBlock& block) { digest.Add(block.pcm, block.byte_count); };
  PluginInstance instance{};
  host.Bind(&instance);
  if (Plugin().Initialise(&instance) != 1) return run;
  host.SetStream(bytes);
  double cpu_start = ProcessCpuSeconds();
  double start = MonotonicSeconds();
  instance.SetFileName(&instance, "bench.ogg");
  if (instance.Open(&instance) == 1 && host.WaitForClose(INFINITE)) {
    run.seconds = MonotonicSeconds() - start;
    run.cpu_seconds = ProcessCpuSeconds() - cpu_start;
    run.ok = true;
  }
  instance.Close(&instance);
  Plugin().Shutdown(&instance);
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
  MemoryStream stream;
  stream.bytes = job->bytes;
  OggVorbis_File file;
  if (ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) != 0) return;
  auto* buffer = static_cast<char*>(malloc(kBlockBytes));
  int link = 0;
  for (;;) {
    long got;
    if (job->kind == BareKind::kRead) {
      got = ov_read(&file, buffer, kBlockBytes, 0, 2, 1, &link);
    } else {
      float** pcm = nullptr;
      int channels = ov_info(&file, -1)->channels;
      got = ov_read_float(&file, &pcm, kBlockBytes / (2 * channels), &link);
      if (got > 0) {
        FloatToPcm16(pcm, channels, got, reinterpret_cast<int16_t*>(buffer));
        got *= 2 * channels;
      }
    }
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    job->digest.Add(buffer, static_cast<size_t>(got));
  }
  free(buffer);
  ov_clear(&file);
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
    if (!LoadFile(options.data + "/" + file.name, &bytes)) {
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
    if (!LoadFile(options.data + "/" + file.name, &bytes)) exit(2);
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
  if (!LoadFile(options.data + "/stereo44_q5.ogg", &bytes)) exit(2);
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
    HostServices host;
    host.keep_pcm = false;
    PluginInstance instance{};
    host.Bind(&instance);
    Plugin().Initialise(&instance);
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
    host.SetStream(bytes);
    instance.SetFileName(&instance, "bench.ogg");
    instance.Open(&instance);
    host.WaitForClose(INFINITE);
    instance.Close(&instance);
    Plugin().Shutdown(&instance);
    PutLatency(results, "seek.in_write", latency);
    results.Put("seek.in_write.not_at_target", misses);
  }

  // From the host's own thread, as a user interface would; Seek waits for
  // the lock while a block decodes.
  {
    HostServices host;
    host.keep_pcm = false;
    PluginInstance instance{};
    host.Bind(&instance);
    Plugin().Initialise(&instance);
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
    host.SetStream(bytes);
    instance.SetFileName(&instance, "bench.ogg");
    instance.Open(&instance);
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
    host.WaitForClose(INFINITE);
    instance.Close(&instance);
    Plugin().Shutdown(&instance);
    PutLatency(results, "seek.from_host_thread", latency);
    results.Put("seek.from_host_thread.not_at_target", misses.load());
  }
}

// ---------------------------------------------------------------- GetInfo

void SectionInfo(const Options& options, Results& results) {
  printf("== GetInfo while playing, from the host's thread\n");
  std::vector<unsigned char> bytes;
  if (!LoadFile(options.data + "/stereo44_q5.ogg", &bytes)) exit(2);
  HostServices host;
  host.keep_pcm = false;
  PluginInstance instance{};
  host.Bind(&instance);
  Plugin().Initialise(&instance);
  Digest digest;
  std::vector<double> block_periods;
  double last_write = 0;
  host.on_write = [&](const OutputBlock& block) {
    double now = MonotonicSeconds();
    if (last_write != 0) block_periods.push_back(now - last_write);
    last_write = now;
    digest.Add(block.pcm, block.byte_count);
  };
  host.SetStream(bytes);
  instance.SetFileName(&instance, "bench.ogg");
  instance.Open(&instance);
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
  instance.Close(&instance);
  Plugin().Shutdown(&instance);
  for (double& v : block_periods) v *= 1000;
  PutLatency(results, "info", latency);
  results.Put("info.refused", refused);
  results.Put("info.block_period_median_ms", Median(block_periods));
  results.Put("info.block_period_p99_ms", Percentile(block_periods, 0.99));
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

struct OpenRun {
  double seconds = 0;
  int64_t reads = 0, seeks = 0, tells = 0;
};

OpenRun OpenThroughPlugin(const std::vector<unsigned char>& bytes) {
  OpenRun run;
  HostServices host;
  host.keep_pcm = false;
  PluginInstance instance{};
  host.Bind(&instance);
  g_host_read = instance.StreamRead;
  g_host_seek = instance.StreamSeek;
  instance.StreamRead = HeldRead;
  instance.StreamSeek = HeldSeek;
  g_open_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  t_measuring_thread = true;
  Plugin().Initialise(&instance);
  host.SetStream(bytes);
  instance.SetFileName(&instance, "bench.ogg");
  double start = MonotonicSeconds();
  int opened = instance.Open(&instance);
  run.seconds = MonotonicSeconds() - start;
  run.reads = host.ReadCalls();
  run.seeks = host.SeekCalls();
  SetEvent(g_open_done);
  if (opened != 1) {
    fprintf(stderr, "bench: Open failed\n");
    exit(2);
  }
  instance.Close(&instance);
  Plugin().Shutdown(&instance);
  CloseHandle(g_open_done);
  return run;
}

OpenRun OpenThroughLibrary(const std::vector<unsigned char>& bytes) {
  OpenRun run;
  MemoryStream stream;
  stream.bytes = &bytes;
  OggVorbis_File file;
  double start = MonotonicSeconds();
  int result = ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks);
  run.seconds = MonotonicSeconds() - start;
  if (result != 0) {
    fprintf(stderr, "bench: ov_open_callbacks failed\n");
    exit(2);
  }
  run.reads = stream.reads;
  run.seeks = stream.seeks;
  run.tells = stream.tells;
  ov_clear(&file);
  return run;
}

void SectionOpen(const Options& options, Results& results) {
  printf("== Open: plug-in against the library's ov_open_callbacks over memory\n");
  const BenchFile files[] = {{"chain200.ogg", "chain200"}, {"single200.ogg", "single200"}};
  int reps = options.reps < 5 ? 5 : options.reps * 3;
  for (const BenchFile& file : files) {
    std::vector<unsigned char> bytes;
    if (!LoadFile(options.data + "/" + file.name, &bytes)) exit(2);
    std::vector<double> a, b;
    OpenRun pa, pb;
    for (int rep = 0; rep < reps; ++rep) {
      pa = OpenThroughPlugin(bytes);
      pb = OpenThroughLibrary(bytes);
      a.push_back(pa.seconds * 1000);
      b.push_back(pb.seconds * 1000);
    }
    std::string key = std::string("open.") + file.key;
    results.Put(key + ".plugin_ms", Median(a));
    results.Put(key + ".library_ms", Median(b));
    results.Put(key + ".ratio", Median(a) / Median(b));
    results.Put(key + ".host_reads", static_cast<double>(pa.reads));
    results.Put(key + ".host_seeks", static_cast<double>(pa.seeks));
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

// Host calls and time of one Open and, if asked, of playing on to the end.
struct HostCallRun {
  double open_seconds = 0;
  int64_t open_reads = 0, open_seeks = 0;
  int64_t play_reads = 0, play_seeks = 0;  // after Open, to the end
};

HostCallRun RunThroughPlugin(const std::vector<unsigned char>& bytes, bool play) {
  HostCallRun run;
  HostServices host;
  host.keep_pcm = false;
  PluginInstance instance{};
  host.Bind(&instance);
  g_host_read = instance.StreamRead;
  g_host_seek = instance.StreamSeek;
  instance.StreamRead = HeldRead;
  instance.StreamSeek = HeldSeek;
  g_open_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  t_measuring_thread = true;
  Plugin().Initialise(&instance);
  host.SetStream(bytes);
  instance.SetFileName(&instance, "bench.ogg");
  double start = MonotonicSeconds();
  int opened = instance.Open(&instance);
  run.open_seconds = MonotonicSeconds() - start;
  run.open_reads = host.ReadCalls();
  run.open_seeks = host.SeekCalls();
  if (opened != 1) {
    fprintf(stderr, "bench: Open failed\n");
    exit(2);
  }
  SetEvent(g_open_done);
  if (play) {
    host.WaitForClose(INFINITE);
    run.play_reads = host.ReadCalls() - run.open_reads;
    run.play_seeks = host.SeekCalls() - run.open_seeks;
  }
  instance.Close(&instance);
  Plugin().Shutdown(&instance);
  CloseHandle(g_open_done);
  return run;
}

HostCallRun RunThroughPassThrough(const std::vector<unsigned char>& bytes, bool play) {
  HostCallRun run;
  HostServices host;
  PluginInstance instance{};
  host.Bind(&instance);
  g_host_read = instance.StreamRead;
  g_host_seek = instance.StreamSeek;
  instance.StreamRead = HeldRead;
  instance.StreamSeek = HeldSeek;
  t_measuring_thread = true;
  host.SetStream(bytes);
  OggVorbis_File file;
  double start = MonotonicSeconds();
  int result = ov_open_callbacks(&instance, &file, nullptr, 0, kPassThroughCallbacks);
  run.open_seconds = MonotonicSeconds() - start;
  run.open_reads = host.ReadCalls();
  run.open_seeks = host.SeekCalls();
  if (result != 0) {
    fprintf(stderr, "bench: ov_open_callbacks failed over the pass-through adaptor\n");
    exit(2);
  }
  if (play) {
    auto* buffer = static_cast<char*>(malloc(kBlockBytes));
    int link = 0;
    long got;
    while ((got = ov_read(&file, buffer, kBlockBytes, 0, 2, 1, &link)) != 0) {
      if (got < 0 && got != OV_HOLE) break;
    }
    free(buffer);
    run.play_reads = host.ReadCalls() - run.open_reads;
    run.play_seeks = host.SeekCalls() - run.open_seeks;
  }
  ov_clear(&file);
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
  if (!LoadFile(options.data + "/chain200.ogg", &chain) || !LoadFile(options.data + "/single200.ogg", &single) ||
      !LoadFile(options.data + "/stereo44_q5.ogg", &stereo)) {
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
  if (!LoadFile(options.data + "/short10.ogg", &bytes)) exit(2);
  HostServices host;
  host.keep_pcm = false;
  PluginInstance instance{};
  host.Bind(&instance);
  ProcessStats playing;
  HANDLE first_block = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> blocks{0};
  host.on_write = [&](const OutputBlock& block) {
    if (++blocks == 20) playing = ReadProcessStats();
    if (blocks == 1) SetEvent(first_block);
  };
  Plugin().Initialise(&instance);
  host.SetStream(bytes);
  auto cycle = [&](bool wait_for_blocks) {
    host.ResetRecords();
    blocks.store(0);
    ResetEvent(first_block);
    instance.SetFileName(&instance, "bench.ogg");
    if (instance.Open(&instance) != 1) {
      fprintf(stderr, "bench: Open failed in a cycle\n");
      exit(2);
    }
    // Let the thread decode a block so that every cycle runs the whole path.
    WaitForSingleObject(first_block, 10000);
    if (wait_for_blocks) {
      while (blocks < 25) Sleep(1);
    }
    instance.Close(&instance);
    host.SetStream(bytes);
  };
  ProcessStats idle = ReadProcessStats();
  cycle(true);  // warm-up: the allocator and the thread library settle
  ProcessStats before = ReadProcessStats();
  for (int i = 1; i < kCycles; ++i) cycle(false);
  ProcessStats after = ReadProcessStats();
  Plugin().Shutdown(&instance);
  CloseHandle(first_block);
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

// ---------------------------------------------------------------- tools

int DumpPcm(const char* in, const char* out) {
  std::vector<unsigned char> bytes;
  if (!LoadFile(in, &bytes)) {
    fprintf(stderr, "bench: cannot read %s\n", in);
    return 2;
  }
  MemoryStream stream;
  stream.bytes = &bytes;
  OggVorbis_File file;
  if (ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) != 0) {
    fprintf(stderr, "bench: %s is not Ogg Vorbis\n", in);
    return 2;
  }
  FILE* sink = fopen(out, "wb");
  if (sink == nullptr) return 2;
  static char buffer[kBlockBytes];
  int link = 0;
  for (;;) {
    long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    fwrite(buffer, 1, static_cast<size_t>(got), sink);
  }
  fclose(sink);
  ov_clear(&file);
  return 0;
}

int ComparePcm(const char* a_path, const char* b_path) {
  std::vector<unsigned char> a, b;
  if (!LoadFile(a_path, &a) || !LoadFile(b_path, &b)) return 2;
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
    else {
      fprintf(stderr, "bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.reps < 1) options.reps = 1;
  Results results(options.label);
  if (!options.results.empty() && !results.OpenFile(options.results.c_str())) {
    fprintf(stderr, "bench: cannot write %s\n", options.results.c_str());
    return 2;
  }
  printf("vorbis_bench %s (%s)\n", options.label.c_str(), DefaultModulePath());
  if (options.Wants("decode")) SectionDecode(options, results);
  if (options.Wants("float")) SectionFloat(options, results);
  if (options.Wants("seek")) SectionSeek(options, results);
  if (options.Wants("info")) SectionInfo(options, results);
  if (options.Wants("open")) SectionOpen(options, results);
  if (options.Wants("hostcalls")) SectionHostCalls(options, results);
  if (options.Wants("memory")) SectionMemory(options, results);
  results.Put("memory.peak_resident_kib", static_cast<double>(ReadProcessStats().peak_resident_bytes) / 1024);
  return 0;
}
