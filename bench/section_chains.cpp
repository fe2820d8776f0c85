// The long-chain section: Open of a seekable chain of many short links, each
// chain in a child process of its own (a copy of this program), on a thread
// with a 1 MB stack as a player's, so that a stack overflow or a memory bomb
// ends that child and shows as its row; a chain that does not open there
// is opened again on a 64 MB stack, for the figures the crash hides. The
// child writes, as it measures them, Open's wall time, its host reads and
// seeks and the bytes they delivered, the heap and the committed memory it
// left, and the deepest its thread's stack went; the parent writes how the
// child ended.
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "host/host_services.h"
#include "host/session.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/process_stats.h"
#include "platform/thread_stack.h"

namespace {

const int kChainLinks[] = {100, 1000, 5000, 20000};
// What a player's thread has; and one far larger, on which a chain whose
// Open overflows the first is opened again.
constexpr int kPlayerStackKib = 1024;
constexpr int kLargeStackKib = 64 * 1024;
constexpr double kCpuCapSeconds = 60;
constexpr int64_t kResidentCapBytes = int64_t{3} << 30;
constexpr double kWallCapSeconds = 180;
// Opens timed per chain; the figures of the first one only otherwise.
constexpr int kMaxTimedOpens = 3;

std::string ChainFile(int links) { return "links" + std::to_string(links) + ".ogg"; }

// Service wrappers: they count the bytes the host delivers to the thread that
// calls Open, and hold every other thread (the decoding thread Open starts)
// at its first stream call or its OutputOpen, whichever comes first, until
// Open's figures are taken, so that they are Open's and the decoding
// thread's start alone. Without the OutputOpen a build that keeps every
// link's setup could play on through a short chain held whole in the
// adaptor's buffer before its first call.
StreamReadFn g_host_read = nullptr;
StreamSeekFn g_host_seek = nullptr;
thread_local bool t_opening_thread = false;
std::atomic<int64_t> g_bytes_read{0};
HANDLE g_released = nullptr;  // manual reset: set once Open's figures are taken
HANDLE g_held = nullptr;      // manual reset: set when another thread waits

void HoldOthers() {
  if (t_opening_thread) return;
  SetEvent(g_held);
  WaitForSingleObject(g_released, INFINITE);
}

int PLUGIN_CALL CountedRead(void* dest, int wanted, int* delivered) {
  HoldOthers();
  int result = g_host_read(dest, wanted, delivered);
  if (t_opening_thread && result && *delivered > 0) g_bytes_read += *delivered;
  return result;
}

int PLUGIN_CALL CountedSeek(int offset, int origin, int* position) {
  HoldOthers();
  return g_host_seek(offset, origin, position);
}

// One Open on a thread of the stack asked; the figures are taken there, the
// stack's first, before any other call can reach below Open's frames.
struct OpenRun {
  PluginInstance* instance = nullptr;
  bool measure = false;
  int opened = 0;
  double seconds = 0;
  size_t stack_bytes = 0;
  bool stack_known = false;
  ProcessStats before, after;
};

DWORD WINAPI OpenOnThread(void* parameter) {
  auto* run = static_cast<OpenRun*>(parameter);
  t_opening_thread = true;
  if (run->measure) {
    FillUnusedStack();  // commits the stack, which would otherwise count as Open's memory
    run->before = ReadProcessStats();
  }
  StackMark mark = FillUnusedStack();
  double start = MonotonicSeconds();
  run->opened = run->instance->Open(run->instance);
  run->seconds = MonotonicSeconds() - start;
  run->stack_bytes = StackUsedSince(mark);
  run->stack_known = mark.top != 0;
  if (run->measure) {
    // The decoding thread allocates before its first call.
    if (run->opened == 1) WaitForSingleObject(g_held, 10000);
    run->after = ReadProcessStats();
  }
  return 0;
}

OpenRun OpenOnThreadOf(size_t stack_size, PluginInstance* instance, bool measure) {
  OpenRun run;
  run.instance = instance;
  run.measure = measure;
  int64_t code = RunOnThreadWithStack(stack_size, OpenOnThread, &run);
  if (code < 0) {
    fprintf(stderr, "bench: cannot start a thread with a %zu-byte stack\n", stack_size);
    exit(2);
  }
  if (code != 0) {
    // The thread crashed and the system ended it alone (EndQuietlyOnCrash
    // ends the process first where it can): end it with the crash's code.
    fflush(nullptr);
    _Exit(static_cast<int>(code));
  }
  return run;
}

// In the child: the figures of one chain's Open, written as they come, so
// that those before a crash are kept.
void OpenChain(const Options& options, Results& results) {
  EndQuietlyOnCrash();
  const std::string name = std::filesystem::path(options.chain_input).filename().string();
  std::string key = "chains." + std::filesystem::path(name).stem().string();
  if (options.chain_stack_kib != kPlayerStackKib) key += ".large_stack";
  std::vector<unsigned char> bytes = ReadDataFile(std::filesystem::path(options.chain_input).parent_path().string(),
                                                  name.c_str());
  CapProcessorTime(kCpuCapSeconds);
  results.Put(key + ".file_bytes", static_cast<double>(bytes.size()));

  Session session(Plugin());
  HostServices& host = session.host;
  host.keep_pcm = false;
  host.keep_calls = false;
  host.on_open = [](int, int) { HoldOthers(); };
  g_host_read = session.instance.StreamRead;
  g_host_seek = session.instance.StreamSeek;
  session.instance.StreamRead = CountedRead;
  session.instance.StreamSeek = CountedSeek;
  g_released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!session.Initialise()) {
    fprintf(stderr, "bench: Initialise failed\n");
    exit(2);
  }
  std::vector<double> seconds;
  int opens = options.reps < kMaxTimedOpens ? options.reps : kMaxTimedOpens;
  for (int i = 0; i < opens; ++i) {
    host.SetStream(bytes);
    host.ResetRecords();
    session.instance.SetFileName(&session.instance, name.c_str());
    g_bytes_read = 0;
    OpenRun run = OpenOnThreadOf(static_cast<size_t>(options.chain_stack_kib) << 10, &session.instance, i == 0);
    if (run.opened != 1) {
      results.Put(key + ".opened", run.opened);
      break;
    }
    seconds.push_back(run.seconds);
    if (i == 0) {
      results.Put(key + ".opened", run.opened);
      results.Put(key + ".open_reads", static_cast<double>(host.ReadCalls()));
      results.Put(key + ".open_seeks", static_cast<double>(host.SeekCalls()));
      results.Put(key + ".open_bytes_read", static_cast<double>(g_bytes_read.load()));
      results.Put(key + ".heap_after_open_kib",
                  static_cast<double>(run.after.heap_in_use_bytes - run.before.heap_in_use_bytes) / 1024);
      results.Put(key + ".committed_after_open_kib",
                  static_cast<double>(run.after.committed_bytes - run.before.committed_bytes) / 1024);
      if (run.stack_known) results.Put(key + ".stack_kib", static_cast<double>(run.stack_bytes) / 1024);
      SetEvent(g_released);
    }
    session.Close();
  }
  if (!seconds.empty()) results.Put(key + ".open_ms", Median(seconds) * 1000);
  session.Shutdown();
}

}  // namespace

void SectionChains(const Options& options, Results& results) {
  if (!options.chain_input.empty()) {
    OpenChain(options, results);
    return;
  }
  printf("== Open of long chains, each in a process of its own, on a thread with a %d KiB stack\n",
         kPlayerStackKib);
  ChildLimits limits;
  limits.resident_bytes = kResidentCapBytes;
  limits.cpu_seconds = kCpuCapSeconds + 1;
  limits.wall_seconds = kWallCapSeconds;
  double start = MonotonicSeconds();
  // The chain's key and how its child ended.
  auto open_in_child = [&](int links, int stack_kib) {
    std::string file = options.data + "/" + ChainFile(links);
    std::string key = "chains.links" + std::to_string(links) + (stack_kib != kPlayerStackKib ? ".large_stack" : "");
    results.Put(key + ".links", links);
    std::vector<std::string> arguments = {"--sections", "chains", "--chain-input", file, "--chain-stack-kib",
                                          std::to_string(stack_kib), "--reps", std::to_string(options.reps),
                                          "--label", options.label};
    if (!options.results.empty()) arguments.insert(arguments.end(), {"--results", options.results});
    ChildOutcome outcome = RunThisProgram(arguments, limits);
    results.PutText(key + ".outcome", DescribeChildOutcome(outcome));
    if (outcome.peak_resident_bytes >= 0) {
      results.Put(key + ".peak_resident_kib", static_cast<double>(outcome.peak_resident_bytes) / 1024);
    }
    return outcome;
  };
  for (int links : kChainLinks) {
    ChildOutcome outcome = open_in_child(links, kPlayerStackKib);
    if (outcome.kind != ChildOutcome::kExited || outcome.code != 0) open_in_child(links, kLargeStackKib);
  }
  results.Put("chains.stack_kib", kPlayerStackKib);
  results.Put("chains.large_stack_kib", kLargeStackKib);
  results.Put("chains.section_s", MonotonicSeconds() - start);
}
