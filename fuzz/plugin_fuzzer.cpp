// One input, one whole lifecycle: Initialise, SetFileName, Open over an
// in-memory stream, playback on the plug-in's own thread with seeks and
// GetInfo after every Notify, Close, Shutdown. The host services check every
// call (HostServices::check_calls), this target the stream information
// (fuzz_checks.h), and the oracle the run against a direct decode of the same
// bytes (oracle.h); the decoder itself is held to its copy without the speed
// patches (stock_decoder_check.h). The input is a host script, then the stream
// (fuzz_script.h). A run that spends more CPU time than its stream's size
// allows fails as a stall (run_budget.h).
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_checks.h"
#include "fuzz/oracle.h"
#include "fuzz/run_budget.h"
#include "fuzz/stock_decoder_check.h"
#include "host/host_services.h"
#include "host/plugin_module.h"
#include "host/session.h"
#include "plugin/exports.h"

namespace {

constexpr int kBlockCap = 256;

struct Run {
  PluginInstance* instance;
  Oracle* oracle;
  const FuzzScript* script;
  HANDLE done;  // set once OutputClose came or kBlockCap blocks were written
  int blocks;
};

void SeekNow(Run* run, unsigned int target_ms) {
  run->oracle->OnSeek(target_ms);
  run->instance->Seek(run->instance, target_ms);
}

// On the decoding thread, inside OutputWrite: the request is taken at the
// start of the very next block, so the oracle knows exactly where it lands.
// A seek from another thread would land at whichever block boundary the
// decoding thread lets it in, which the oracle could not follow.
void SeekAtBlock(Run* run, int index) {
  ForEachSeekAt(*run->script, index, [run](unsigned int target_ms) { SeekNow(run, target_ms); });
}

// The plug-in is linked into this target; its exports stand for a module's.
PluginModule& LinkedPlugin() {
  static PluginModule* module = [] {
    auto* linked = new PluginModule;  // kept for the whole run, as a loaded module is
    linked->Link(Query, Initialise, Shutdown, Configure);
    return linked;
  }();
  return *module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzScript script;
  if (!ParseFuzzScript(data, size, &script)) return -1;  // not kept in the corpus
  const uint8_t mode = script.mode;
  const HostStreamOptions options = HostStreamFor(script);
  RunBudget budget(script.stream_size);
  budget.Stage("the stock-decoder check");
  CheckAgainstStockDecoder(script.stream, script.stream_size, options.seekable);

  // The direct decode reads the bytes as they are, forward only when the
  // host stream cannot seek; it sees no host fault.
  budget.Stage("the reference decode's open");
  Oracle oracle(script.stream, script.stream_size, options.seekable, RulesFor(script));
  HostServices host;
  // Checked and counted, but neither PCM nor calls kept: that costs per block.
  host.check_calls = true;
  host.keep_pcm = false;
  host.keep_calls = false;
  host.SetStream(std::vector<unsigned char>(script.stream, script.stream + script.stream_size), options);
  host.FailReads(script.read_fault);
  // The session owns the instance and binds the host to it; SetFileName, the
  // seeks before Open and Open itself are called one by one below, each with
  // its own check.
  Session session(LinkedPlugin(), host);
  PluginInstance& instance = session.instance;
  FuzzCheck(session.Initialise(), "Initialise failed");
  Run run{&instance, &oracle, &script, CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
  FuzzCheck(run.done != nullptr, "cannot create an event");
  // The oracle follows every output call before the target acts on it.
  host.on_open = [&oracle](int rate, int channels) { oracle.OnOutputOpen(rate, channels); };
  host.on_write = [&run](const OutputBlock& block) {
    RunBudget::Decoded(block.byte_count);  // 16-bit samples, the reference decode's as many
    run.oracle->OnBlock(block);
    int index = run.blocks++;
    SeekAtBlock(&run, index);
    if (index + 1 == kBlockCap) SetEvent(run.done);
  };
  host.on_close = [&run] {
    run.oracle->OnOutputClose();
    SetEvent(run.done);
  };
  // The host asks at once, on the decoding thread: the lock is re-entrant.
  host.on_notify = [&instance] {
    FuzzCheck(CheckedGetInfo(&instance) == 1, "no stream information right after Notify");
  };

  char name[3000];
  size_t name_length = (mode & kModeLongName) ? sizeof name - 1 : 8;
  memset(name, 'n', name_length);
  memcpy(name + name_length - 4, ".ogg", 4);
  name[name_length] = '\0';
  FuzzCheck(instance.SetFileName(&instance, name) == 1, "SetFileName failed");
  FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information before Open");

  ForEachSeekAt(script, -1, [&run](unsigned int target_ms) { SeekNow(&run, target_ms); });

  budget.Stage("the plug-in's Open");
  int opened = instance.Open(&instance);
  FuzzCheck(opened == 0 || opened == 1, "Open returned neither 0 nor 1");
  oracle.CheckOpen(opened);
  if (!opened) {
    budget.Stage("Close after a failed Open");
    FuzzCheck(host.CallCount() == 0, "a failed Open made output calls");
    FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information after a failed Open");
    FuzzCheck(session.Close() == 0, "Close after a failed Open did not return 0");
  } else {
    budget.Stage("playback (the plug-in's thread and the reference decode)");
    if (mode & kModeSeekFault) host.FailSeeks(StreamFault::From(0));
    // The texts are not read here: the thread, which may or may not have
    // begun, calls GetInfo itself from Notify and rewrites them.
    FuzzCheck(CheckedGetInfo(&instance, false) == 1, "no stream information after a successful Open");
    if (!(mode & kModeCloseAtOnce)) WaitForSingleObject(run.done, INFINITE);
    if (host.CountOf(HostCallKind::kOutputClose) == 1) {
      // The thread has closed the output and calls GetInfo no more: the
      // texts can be read, also for a stream that never reached Notify.
      FuzzCheck(CheckedGetInfo(&instance) == 1, "no stream information once playback ended");
    }
    oracle.HostStopping();
    budget.Stage("Close");
    if (!(mode & kModeShutdownOnly)) {
      FuzzCheck(session.Close() == 0, "Close did not return 0");
    }
  }
  if (opened && !(mode & kModeShutdownOnly)) {
    FuzzCheck(host.CountOf(HostCallKind::kOutputClose) == 1, "not exactly one OutputClose once Close returned");
    FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information after Close");
    FuzzCheck(session.Close() == 0, "a second Close did not return 0");
  }
  budget.Stage("Shutdown");
  FuzzCheck(session.Shutdown() == 1, "Shutdown failed");
  FuzzCheck(host.CountOf(HostCallKind::kOutputClose) == (opened ? 1 : 0), "OutputClose count after Shutdown");
  CloseHandle(run.done);
  return 0;
}
