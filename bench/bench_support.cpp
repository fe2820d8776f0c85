/*
 * Turns raw timings and decoded bytes into comparable figures and writes them out, and supplies
 * the inputs, the loaded module and the child-process helpers the sections rely on. Timings pass
 * through the nearest-rank statistics into the results sink, which prints each line and, if a file
 * was opened, appends it there too. Faults that leave nothing to measure, such as a missing input
 * or module, end the process with code 2. A child's processor cap is enforced by a watcher thread
 * whose exit code the outcome text recognises.
 */
#include "bench/bench_support.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <vorbis/vorbisfile.h>

#include "host/read_file.h"
#include "reference/direct_decode.h"

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Rounds up to a 1-based rank; the addend just below 1 leaves whole products alone. For four
  // values and share 0.5, 2.999999 truncates to 2, so a median is the lower middle value, not an
  // average.
  size_t rank = static_cast<size_t>(share * static_cast<double>(values.size()) + 0.999999);
  if (rank < 1) rank = 1;
  if (rank > values.size()) rank = values.size();
  return values[rank - 1];
}

double Maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void Digest::Add(const void* data, size_t count) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t words = count / 4;
  uint64_t x = a;
  uint64_t y = b;
  for (size_t i = 0; i < words; ++i) {
    uint32_t word;
    memcpy(&word, p + 4 * i, 4);
    // The second sum accumulates the first, so the order of the words counts, not just their
    // total.
    x += word;
    y += x;
  }
  // Leftover bytes are added singly, so where a stream is cut changes the digest unless each piece
  // before the last is a multiple of 4 bytes.
  for (size_t i = words * 4; i < count; ++i) {
    x += p[i];
    y += x;
  }
  a = x;
  b = y;
  bytes += static_cast<int64_t>(count);
}

bool Results::OpenFile(const char* path) {
  // Append mode lets a child process add its lines to the file its parent already has open.
  file_ = fopen(path, "a");
  return file_ != nullptr;
}

Results::~Results() {
  if (file_ != nullptr) fclose(file_);
}

void Results::Put(const std::string& key, double value) {
  printf("  %-44s %14.6g\n", key.c_str(), value);
  if (file_ != nullptr) fprintf(file_, "%s\t%s\t%.9g\n", label_.c_str(), key.c_str(), value);
  Flush();
}

void Results::PutText(const std::string& key, const std::string& value) {
  printf("  %-44s %14s\n", key.c_str(), value.c_str());
  if (file_ != nullptr) fprintf(file_, "%s\t%s\t%s\n", label_.c_str(), key.c_str(), value.c_str());
  Flush();
}

// Each line at once: a hostile input's child that crashes keeps what it wrote.
void Results::Flush() {
  fflush(stdout);
  if (file_ != nullptr) fflush(file_);
}

void PutLatency(Results& results, const std::string& prefix, std::vector<double> seconds) {
  for (double& v : seconds) v *= 1000;
  results.Put(prefix + ".count", static_cast<double>(seconds.size()));
  results.Put(prefix + ".median_ms", Median(seconds));
  results.Put(prefix + ".p99_ms", Percentile(seconds, 0.99));
  results.Put(prefix + ".max_ms", Maximum(seconds));
}

std::vector<unsigned char> ReadDataFile(const std::string& dir, const char* name) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(dir + "/" + name, &bytes)) {
    fprintf(stderr, "bench: cannot read %s/%s (run bench/make_data.sh)\n", dir.c_str(), name);
    exit(2);
  }
  return bytes;
}

double StreamSeconds(const std::vector<unsigned char>& bytes) {
  DirectDecoder decoder(bytes, true);
  return decoder.opened() ? ov_time_total(decoder.file(), -1) : 0;
}

uint64_t NextRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const char* BenchModulePath() { return ModulePathOr(PLUGIN_MODULE_PATH); }

PluginModule& Plugin() {
  // Held by a pointer that is never deleted, so no destructor runs at exit.
  static PluginModule* module = [] {
    auto* m = new PluginModule;
    if (!m->Load(BenchModulePath())) {
      fprintf(stderr, "%s\n", m->error().c_str());
      exit(2);
    }
    return m;
  }();
  return *module;
}

namespace {

double g_cpu_cap_seconds = 0;

DWORD WINAPI WatchProcessorTime(void*) {
  for (;;) {
    Sleep(20);
    if (ProcessCpuSeconds() > g_cpu_cap_seconds) {
      // _Exit does not promise to flush open streams, so they are flushed first.
      fflush(nullptr);
      _Exit(kOverCpuExitCode);
    }
  }
}

}  // namespace

void CapProcessorTime(double seconds) {
  // Set before the thread starts, as the watcher reads it without a lock.
  g_cpu_cap_seconds = seconds;
  CreateThread(nullptr, 0, WatchProcessorTime, nullptr, 0, nullptr);
}

std::string DescribeChildOutcome(const ChildOutcome& outcome) {
  char text[64];
  switch (outcome.kind) {
    case ChildOutcome::kNotStarted:
      return "not started";
    case ChildOutcome::kExited:
      if (outcome.code == 0) return "exited";
      if (outcome.code == kOverCpuExitCode) return "killed: CPU cap";
      // A fault of the program (2), or a crash the system reports as an
      // exit (Wine's stack overflow).
      snprintf(text, sizeof text, "ended: exit code %u", outcome.code);
      return text;
    case ChildOutcome::kCrashed:
      // Small codes print as signal numbers, larger ones as hex: 11 gives "signal 11", 0xC0000005
      // gives "exception 0xc0000005".
      snprintf(text, sizeof text, outcome.code < 256 ? "crashed (signal %u)" : "crashed (exception 0x%08x)",
               outcome.code);
      return text;
    case ChildOutcome::kOverCpu:
      return "killed: CPU cap";
    case ChildOutcome::kOverMemory:
      return "killed: memory cap";
    case ChildOutcome::kOverWall:
      return "killed: wall-clock cap";
  }
  return "?";
}
