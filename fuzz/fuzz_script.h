// The fuzz target's input format, shared by the target and the tests that
// replay its inputs through the shipped DLL.
//
// Input layout (kScriptBytes, then the stream itself, cut to kMaxStreamBytes):
//   [0]     mode bits, see kMode*
//   [1..2]  StreamRead fault point, in 1/65536 of the stream's size: every
//           read fails from the call that would read that share on
//   [3]     number of seeks used (low two bits)
//   [4..12] three seeks of 3 bytes: block index (255: before Open), then a
//           16-bit target in units of 8 ms (0xFFFF: the largest unsigned)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/host_services.h"
#include "playback/stream_adaptor.h"

constexpr size_t kScriptBytes = 13;
// Bounds the work per input: larger streams are cut.
constexpr size_t kMaxStreamBytes = 64 * 1024;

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
  int block;               // after this block (0-based); -1: before Open
  unsigned int target_ms;
};

struct FuzzScript {
  uint8_t mode = 0;
  StreamFault read_fault;          // none unless kModeReadFault
  int max_read_bytes = 0;         // 0: as many as asked
  SeekRequest seeks[3] = {};
  int seek_count = 0;
  const uint8_t* stream = nullptr;
  size_t stream_size = 0;

  bool seekable() const { return (mode & kModeSeekable) != 0; }
};

// False when the input is too short to hold a script. The tests that play a
// regression input whole, larger than the target reads, lift the cut.
inline bool ParseFuzzScript(const uint8_t* data, size_t size, FuzzScript* script,
                            size_t max_stream_bytes = kMaxStreamBytes) {
  if (size < kScriptBytes) return false;
  script->mode = data[0];
  script->stream = data + kScriptBytes;
  script->stream_size = size - kScriptBytes;
  if (script->stream_size > max_stream_bytes) script->stream_size = max_stream_bytes;
  if (script->mode & kModeSmallReads) script->max_read_bytes = (script->mode & kModeTinyReads) ? 1 : 7;
  if (script->mode & kModeReadFault) {
    // The host's reads are as large as the adaptor's blocks for a stream
    // that can seek, else the library's reads (2048 bytes), unless the host
    // delivers less.
    const uint64_t read_bytes = script->max_read_bytes > 0 ? static_cast<uint64_t>(script->max_read_bytes)
                                : script->seekable()       ? uint64_t{kAdaptorBlockBytes}
                                                           : uint64_t{2048};
    unsigned fraction = data[1] | (data[2] << 8);
    script->read_fault = StreamFault::From(static_cast<int64_t>(((script->stream_size * fraction) >> 16) / read_bytes));
  }
  script->seek_count = data[3] & 3;
  for (int i = 0; i < 3; ++i) {
    const uint8_t* s = data + 4 + 3 * i;
    unsigned units = s[1] | (s[2] << 8);
    script->seeks[i].block = s[0] == 255 ? -1 : s[0];
    script->seeks[i].target_ms = units == 0xFFFF ? 0xFFFFFFFFu : units * 8u;
  }
  return true;
}

// The host stream the script asks for. Its read fault is for the host's
// FailReads before Open; its seek fault comes after Open.
inline HostStreamOptions HostStreamFor(const FuzzScript& script) {
  HostStreamOptions options;
  options.seekable = script.seekable();
  options.max_read_bytes = script.max_read_bytes;
  return options;
}

// Calls seek(target_ms) for each request the script makes after `block`
// (-1: before Open), in the script's order.
template <typename SeekFn>
void ForEachSeekAt(const FuzzScript& script, int block, SeekFn&& seek) {
  for (int i = 0; i < script.seek_count; ++i) {
    if (script.seeks[i].block == block) seek(script.seeks[i].target_ms);
  }
}

// What a run can be held to against a direct decode of the same bytes, given
// the host's faults.
struct ComparisonRules {
  // No read fault: Open succeeds exactly when the direct open does.
  bool same_open = true;
  // No host fault: a run that ended by itself (not stopped by Close or
  // Shutdown) has delivered every block the direct decode has.
  bool whole_stream = true;
  // Seeks succeed: blocks after a seek request are compared too.
  bool after_seeks = true;
};

inline ComparisonRules RulesFor(const FuzzScript& script) {
  ComparisonRules rules;
  if (script.mode & kModeReadFault) {
    // The plug-in may read ahead of the library, so the fault may reach the
    // library sooner than it would reach the direct decode: any prefix of
    // the direct decode is right, and so is a refused Open.
    rules.same_open = false;
    rules.whole_stream = false;
  }
  if (script.mode & kModeSeekFault) {
    // A failing host seek leaves the library wherever its search stopped,
    // and the plug-in's adaptor may serve a seek without the host at all:
    // after a seek request the two decodes need not agree.
    rules.whole_stream = false;
    rules.after_seeks = false;
  }
  return rules;
}
