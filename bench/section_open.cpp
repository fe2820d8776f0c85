// The Open and host-call sections: Open of a chained file and of a single
// link through the plug-in against the library's ov_open_callbacks over
// memory, and the host's read and seek calls of the plug-in against a
// pass-through adaptor over the same host, at Open, in playback and on a
// host whose every call is slow.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "bench/sections.h"
#include "host/host_services.h"
#include "host/session.h"
#include "platform/clock.h"
#include "reference/direct_decode.h"
#include "tests/support/ogg_pages.h"

namespace {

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

// The baseline the plug-in's host calls are measured against: an adaptor
// without a buffer, which passes every library call straight to the host
// and asks the host for the position again after each seek with
// StreamSeek(0, 1).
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

}  // namespace

void SectionOpen(const Options& options, Results& results) {
  printf("== Open: plug-in against the library's ov_open_callbacks over memory\n");
  const BenchFile files[] = {{"chain200.ogg", "chain200"}, {"single200.ogg", "single200"}};
  int reps = options.reps < 5 ? 5 : options.reps * 3;
  for (const BenchFile& file : files) {
    std::vector<unsigned char> bytes = ReadDataFile(options.data, file.name);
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

void SectionHostCalls(const Options& options, Results& results) {
  printf("== host calls: the plug-in against a pass-through adaptor, over the same host\n");
  std::vector<unsigned char> chain = ReadDataFile(options.data, "chain200.ogg");
  std::vector<unsigned char> single = ReadDataFile(options.data, "single200.ogg");
  std::vector<unsigned char> stereo = ReadDataFile(options.data, "stereo44_q5.ogg");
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

namespace {

struct LongChainOpen {
  Session* session;
  int opened = 0;
  double seconds = 0;
};

DWORD WINAPI OpenLongChain(LPVOID argument) {
  auto* run = static_cast<LongChainOpen*>(argument);
  t_measuring_thread = true;
  double start = MonotonicSeconds();
  run->opened = run->session->Open("bench.ogg");
  run->seconds = MonotonicSeconds() - start;
  return 0;
}

}  // namespace

void SectionLongChain(const Options& options, Results& results) {
  printf("== Open of long chains of short links: host reads, bytes and time\n");
  std::vector<std::vector<unsigned char>> links;
  for (const char* name : {"stereo44.ogg", "six48.ogg"}) {
    links.push_back(ReadDataFile(options.fixtures, name));
  }
  for (int count : {100, 1000, 5000, 20000}) {
    Session session(Plugin());
    HostServices& host = session.host;
    host.keep_pcm = false;
    HoldStreamCalls(session.instance);
    t_measuring_thread = false;
    g_open_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    session.Initialise();
    std::vector<unsigned char> chain = ChainOfLinks(links, count, 0x10000);
    double bytes = static_cast<double>(chain.size());
    host.SetStream(std::move(chain));
    // Open on a thread of a stack large enough for the library's recursion
    // per link, so that the build before the loop is measured too.
    LongChainOpen run{&session};
    HANDLE thread = CreateThread(nullptr, 256u << 20, OpenLongChain, &run, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::string key = "longchain." + std::to_string(count);
    results.Put(key + ".file_mb", bytes / 1e6);
    results.Put(key + ".open_reads", static_cast<double>(host.ReadCalls()));
    results.Put(key + ".open_seeks", static_cast<double>(host.SeekCalls()));
    results.Put(key + ".open_read_mb", static_cast<double>(host.BytesRead()) / 1e6);
    results.Put(key + ".open_ms", run.seconds * 1000);
    SetEvent(g_open_done);
    if (run.opened != 1) {
      fprintf(stderr, "bench: Open of a %d-link chain failed\n", count);
      exit(2);
    }
    session.Close();
    session.Shutdown();
    CloseHandle(g_open_done);
  }
}
