// The memory sections: memory and threads over many Open/Close cycles, the
// heap change over many failed Opens and over many Open/Close cycles of a
// chained file, and the peak resident size of the whole run.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "fuzz/fuzz_script.h"
#include "host/host_services.h"
#include "host/read_file.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/process_stats.h"

namespace {

void PutStats(Results& results, const std::string& key, const ProcessStats& s) {
  results.Put(key + ".heap_in_use_kib", static_cast<double>(s.heap_in_use_bytes) / 1024);
  results.Put(key + ".private_kib", static_cast<double>(s.private_bytes) / 1024);
  results.Put(key + ".resident_kib", static_cast<double>(s.resident_bytes) / 1024);
  results.Put(key + ".threads", s.threads);
}

}  // namespace

void SectionMemory(const Options& options, Results& results) {
  const int kCycles = options.cycles;
  printf("== memory and threads over %d Open/Close cycles\n", kCycles);
  std::vector<unsigned char> bytes = ReadDataFile(options.data, "short10.ogg");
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

void PutPeakResident(Results& results) {
  results.Put("memory.peak_resident_kib", static_cast<double>(ReadProcessStats().peak_resident_bytes) / 1024);
}
