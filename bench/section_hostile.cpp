// The hostile-input section: what each input of the regression folder costs
// the plug-in. Every input plays in a process of its own, a copy of this
// program, so that a crash or a memory bomb ends that child and shows as
// its outcome instead of ending the run. The child plays the whole stream
// after the host script (fuzz_script.h; the fuzz target's 64 KiB cut does
// not apply) and writes its processor times as each stage ends; the parent
// writes how the child ended and its peak resident size.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "fuzz/fuzz_script.h"
#include "host/host_services.h"
#include "host/read_file.h"
#include "host/session.h"
#include "platform/child_process.h"
#include "platform/clock.h"

namespace {

// Per input: enough for every slow case the fuzz probe found to finish or to
// show where it stalls, while the section stays within minutes.
constexpr double kCpuCapSeconds = 30;
constexpr int64_t kResidentCapBytes = int64_t{3} << 30;
// A child that waits without using the processor; the machine is shared, so
// well above the processor cap.
constexpr double kWallCapSeconds = 120;

std::vector<std::string> InputsIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.empty() && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Processor seconds from `start` to `end`; never below 0, which two equal
// readings of Wine's can reach by a rounding error.
double Between(double start, double end) { return std::max(0.0, end - start); }

// In the child: one input's playback, its figures written as each stage
// ends, so that those before a crash are kept.
void PlayHostileInput(const Options& options, Results& results) {
  EndQuietlyOnCrash();
  std::vector<unsigned char> input;
  FuzzScript script;
  if (!ReadWholeFile(options.hostile_input, &input) || !ParseFuzzScript(input.data(), input.size(), &script)) {
    fprintf(stderr, "bench: cannot read %s as a fuzz script\n", options.hostile_input.c_str());
    exit(2);
  }
  const std::string key = "hostile." + std::filesystem::path(options.hostile_input).filename().string();
  // The whole stream, not the fuzz target's cut: the junk inputs are larger.
  std::vector<unsigned char> stream(input.begin() + kScriptBytes, input.end());
  CapProcessorTime(kCpuCapSeconds);

  Session session(Plugin());
  HostServices& host = session.host;
  host.keep_pcm = false;
  host.keep_calls = false;
  // The processor time when Open returned; the first block may come before
  // the host's thread has read it, and its setup then counts in Open's.
  std::atomic<double> opened_cpu{-1};
  // Written on the decoding thread while the host's thread waits for the end.
  double seek_asked_cpu = -1, seek_cpu = 0, played_ms = 0;
  int rate = 0, channels = 0, blocks = 0, length_ms = 0;
  bool seek_pending = false;
  auto seek = [&](unsigned int target_ms) {
    session.instance.Seek(&session.instance, target_ms);
    seek_pending = true;
  };
  host.on_open = [&](int open_rate, int open_channels) {
    rate = open_rate;
    channels = open_channels;
  };
  host.on_write = [&](const OutputBlock& block) {
    double now = ProcessCpuSeconds();
    double opened_at = opened_cpu.load();
    if (opened_at < 0) opened_at = now;
    if (blocks == 0) results.Put(key + ".setup_cpu_s", Between(opened_at, now));
    if (seek_pending) {
      seek_cpu += Between(seek_asked_cpu < 0 ? opened_at : seek_asked_cpu, now);
      seek_pending = false;
    }
    if (rate > 0 && channels > 0) played_ms += 1000.0 * block.byte_count / (2.0 * channels * rate);
    length_ms = block.length_ms;
    ForEachSeekAt(script, blocks++, seek);
    if (seek_pending) seek_asked_cpu = ProcessCpuSeconds();
  };
  if (!session.Initialise()) {
    fprintf(stderr, "bench: Initialise failed\n");
    exit(2);
  }
  host.SetStream(std::move(stream), HostStreamFor(script));
  host.FailReads(script.read_fault);
  session.instance.SetFileName(&session.instance, "hostile.ogg");
  // Taken before the first block: its cost is in the setup figure as well.
  ForEachSeekAt(script, -1, seek);
  double start = ProcessCpuSeconds();
  int opened = session.instance.Open(&session.instance);
  const double opened_at = ProcessCpuSeconds();
  opened_cpu.store(opened_at);
  results.Put(key + ".open_cpu_s", Between(start, opened_at));
  results.Put(key + ".opened", opened);
  if (opened == 1) {
    if (script.mode & kModeSeekFault) host.FailSeeks(StreamFault::From(0));
    session.WaitForEnd(INFINITE);
    // Here, not in OutputClose's observer, which runs after the event that
    // wakes this thread.
    results.Put(key + ".play_cpu_s", Between(opened_at, ProcessCpuSeconds()));
    if (script.seek_count > 0) results.Put(key + ".seek_cpu_s", seek_cpu);
    results.Put(key + ".played_ms", played_ms);
    results.PutText(key + ".length_ms", std::to_string(length_ms));  // every digit: a length may be INT32_MAX
    results.Put(key + ".blocks", blocks);
    session.Close();
  }
  session.Shutdown();
}

}  // namespace

void SectionHostile(const Options& options, Results& results) {
  if (!options.hostile_input.empty()) {
    PlayHostileInput(options, results);
    return;
  }
  std::vector<std::string> names = InputsIn(options.hostile);
  printf("== hostile inputs of %s, each in a process of its own (caps: %.0f s CPU, %lld MiB resident)\n",
         options.hostile.c_str(), kCpuCapSeconds, static_cast<long long>(kResidentCapBytes >> 20));
  if (names.empty()) {
    fprintf(stderr, "bench: no input in %s\n", options.hostile.c_str());
    exit(2);
  }
  ChildLimits limits;
  limits.resident_bytes = kResidentCapBytes;
  limits.cpu_seconds = kCpuCapSeconds + 1;
  limits.wall_seconds = kWallCapSeconds;
  double start = MonotonicSeconds();
  for (const std::string& name : names) {
    std::vector<std::string> arguments = {"--sections", "hostile", "--hostile-input", options.hostile + "/" + name,
                                          "--label", options.label};
    if (!options.results.empty()) arguments.insert(arguments.end(), {"--results", options.results});
    ChildOutcome outcome = RunThisProgram(arguments, limits);
    std::string key = "hostile." + name;
    results.PutText(key + ".outcome", DescribeChildOutcome(outcome));
    if (outcome.peak_resident_bytes >= 0) {
      results.Put(key + ".peak_resident_kib", static_cast<double>(outcome.peak_resident_bytes) / 1024);
    }
  }
  results.Put("hostile.inputs", static_cast<double>(names.size()));
  results.Put("hostile.cpu_cap_s", kCpuCapSeconds);
  results.Put("hostile.resident_cap_mib", static_cast<double>(kResidentCapBytes >> 20));
  results.Put("hostile.section_s", MonotonicSeconds() - start);
}
