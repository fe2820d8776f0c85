// One input, one whole lifecycle: Initialise, SetFileName, Open over an
// in-memory stream, playback on the plug-in's own thread with seeks and
// GetInfo after every Notify, Close, Shutdown. The host checks every call
// (fuzz_host.h) and the oracle checks the run against a direct decode of the
// same bytes (oracle.h).
//
// Input layout (kHeaderBytes, then the stream itself):
//   [0]     mode bits, see kMode*
//   [1..2]  StreamRead fault point, in 1/65536 of the stream's size
//   [3]     number of seeks used (low two bits)
//   [4..12] three seeks of 3 bytes: block index (255: before Open), then a
//           16-bit target in units of 8 ms (0xFFFF: the largest unsigned)
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_host.h"
#include "fuzz/oracle.h"
#include "plugin/exports.h"

namespace {

constexpr size_t kHeaderBytes = 13;
// Bounds the work per input: larger streams are cut.
constexpr size_t kMaxStreamBytes = 64 * 1024;
constexpr int kBlockCap = 256;

enum : uint8_t {
  kModeSeekable = 1 << 0,
  kModeReadFault = 1 << 1,
  kModeSmallReads = 1 << 2,      // with kModeTinyReads: 1-byte reads, else 7 bytes
  kModeTinyReads = 1 << 3,
  kModeSeekFault = 1 << 4,       // every StreamSeek fails once Open has returned
  kModeCloseAtOnce = 1 << 5,     // Close right after Open, while the thread starts
  kModeShutdownOnly = 1 << 6,    // no Close: Shutdown has to stop playback itself
  kModeLongName = 1 << 7,        // a file name longer than the plug-in's field
};

struct SeekRequest {
  int block;
  unsigned int target_ms;
};

struct Script {
  PluginInstance* instance;
  Oracle* oracle;
  SeekRequest seeks[3];
  int seek_count;
};

void SeekNow(Script* script, unsigned int target_ms) {
  script->oracle->OnSeek(target_ms);
  script->instance->Seek(script->instance, target_ms);
}

// On the decoding thread, inside OutputWrite: the request is taken at the
// start of the very next block, so the oracle knows exactly where it lands.
// A seek from another thread would land at whichever block boundary the
// decoding thread lets it in, which the oracle could not follow.
void SeekAtBlock(void* context, int index) {
  auto* script = static_cast<Script*>(context);
  for (int i = 0; i < script->seek_count; ++i) {
    if (script->seeks[i].block == index) SeekNow(script, script->seeks[i].target_ms);
  }
}

// What the oracle can hold this run to, given the host's faults.
OracleRules RulesFor(uint8_t mode) {
  OracleRules rules;
  if (mode & kModeReadFault) {
    // The plug-in may read ahead of the library, so the fault may reach the
    // library sooner than it reaches the direct decode: any prefix of the
    // direct decode is right, and a refused Open too.
    rules.same_open = false;
    rules.whole_stream = false;
  }
  if (mode & kModeSeekFault) {
    rules.whole_stream = false;
    rules.after_seeks = false;
  }
  return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return -1;  // not kept in the corpus
  const uint8_t mode = data[0];
  const uint8_t* stream = data + kHeaderBytes;
  size_t stream_size = size - kHeaderBytes;
  if (stream_size > kMaxStreamBytes) stream_size = kMaxStreamBytes;

  FuzzStreamOptions options;
  options.seekable = (mode & kModeSeekable) != 0;
  if (mode & kModeReadFault) {
    unsigned fraction = data[1] | (data[2] << 8);
    options.fail_reads_after = static_cast<int64_t>((stream_size * fraction) >> 16);
  }
  if (mode & kModeSmallReads) options.max_read_bytes = (mode & kModeTinyReads) ? 1 : 7;

  Script script{};
  script.seek_count = data[3] & 3;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* s = data + 4 + 3 * i;
    unsigned units = s[1] | (s[2] << 8);
    script.seeks[i].block = s[0] == 255 ? -1 : s[0];
    script.seeks[i].target_ms = units == 0xFFFF ? 0xFFFFFFFFu : units * 8u;
  }

  // The direct decode reads the bytes as they are, forward only when the
  // host stream cannot seek; it sees no host fault.
  Oracle oracle(stream, stream_size, options.seekable, RulesFor(mode));
  FuzzHost host(stream, stream_size, options);
  host.block_cap = kBlockCap;
  host.oracle = &oracle;
  PluginInstance instance{};
  host.Bind(&instance);
  FuzzCheck(Initialise(&instance) == 1, "Initialise failed");
  script.instance = &instance;
  script.oracle = &oracle;
  host.on_block = SeekAtBlock;
  host.hook_context = &script;

  char name[3000];
  size_t name_length = (mode & kModeLongName) ? sizeof name - 1 : 8;
  memset(name, 'n', name_length);
  memcpy(name + name_length - 4, ".ogg", 4);
  name[name_length] = '\0';
  FuzzCheck(instance.SetFileName(&instance, name) == 1, "SetFileName failed");
  FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information before Open");

  for (int i = 0; i < script.seek_count; ++i) {
    if (script.seeks[i].block < 0) SeekNow(&script, script.seeks[i].target_ms);
  }

  int opened = instance.Open(&instance);
  FuzzCheck(opened == 0 || opened == 1, "Open returned neither 0 nor 1");
  oracle.CheckOpen(opened);
  if (!opened) {
    FuzzCheck(host.output_calls() == 0, "a failed Open made output calls");
    FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information after a failed Open");
    FuzzCheck(instance.Close(&instance) == 0, "Close after a failed Open did not return 0");
  } else {
    if (mode & kModeSeekFault) host.FailSeeks();
    // The texts are not read here: the thread, which may or may not have
    // begun, calls GetInfo itself from Notify and rewrites them.
    FuzzCheck(CheckedGetInfo(&instance, false) == 1, "no stream information after a successful Open");
    if (!(mode & kModeCloseAtOnce)) WaitForSingleObject(host.done(), INFINITE);
    oracle.HostStopping();
    if (!(mode & kModeShutdownOnly)) {
      FuzzCheck(instance.Close(&instance) == 0, "Close did not return 0");
    }
  }
  if (opened && !(mode & kModeShutdownOnly)) {
    FuzzCheck(host.closes() == 1, "not exactly one OutputClose once Close returned");
    FuzzCheck(CheckedGetInfo(&instance) == 0, "stream information after Close");
    FuzzCheck(instance.Close(&instance) == 0, "a second Close did not return 0");
  }
  FuzzCheck(Shutdown(&instance) == 1, "Shutdown failed");
  FuzzCheck(host.closes() == (opened ? 1 : 0), "OutputClose count after Shutdown");
  return 0;
}
