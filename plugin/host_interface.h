// Records and function types shared between the host player and this plug-in.
//
// Every record is a sequence of pointer-wide slots in a fixed order. On the
// 32-bit Windows target each slot is 4 bytes and its byte offset is part of
// the host's ABI, pinned below; on the 64-bit native build the records scale.
// Only records, function types and the constants of the calls live here,
// no logic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32_api.h"

// Every function that crosses the boundary, in either direction, uses the C
// calling convention: only it lets Noop accept any further arguments.
#define PLUGIN_CALL __cdecl

// Every function entered from outside the module realigns its stack: the
// exports, the operations, the configuration page's callback and the
// decoding thread, which the system starts. On 32-bit Windows the caller
// promises 4-byte alignment only, and the plug-in's SSE code needs 16.
#define PLUGIN_REALIGN __attribute__((force_align_arg_pointer))

struct PluginInstance;
struct StreamInfo;
struct ConfigPage;

// The most bytes one OutputWrite block holds.
constexpr int32_t kLargestBlockBytes = 32768;

// Handed with every PCM block; valid only during the OutputWrite call.
struct OutputBlock {
  int32_t position_ms;  // decoder time after the block, from the start of the file
  int32_t length_ms;    // total time of the current logical stream (link)
  int32_t byte_count;   // 1 to kLargestBlockBytes
  const void* pcm;      // interleaved signed 16-bit little-endian samples
};

// The output handle before OutputOpen has returned one.
constexpr int kNoOutputHandle = -1;
// Notify's code, with value 0: the stream information GetInfo answers changed.
constexpr int kNotifyInfoChanged = 4;

// Host services (filled by host).
typedef int(PLUGIN_CALL* OutputOpenFn)(int rate_hz, int channels, int zero);
typedef int(PLUGIN_CALL* OutputWriteFn)(int handle, OutputBlock* block);
typedef int(PLUGIN_CALL* OutputCloseFn)(int handle);
typedef int(PLUGIN_CALL* NotifyFn)(int code, int value);
// Non-zero on success; *delivered == 0 means end of stream.
typedef int(PLUGIN_CALL* StreamReadFn)(void* dest, int wanted, int* delivered);
// origin: 0 start, 1 current, 2 end. (0, 1) must report the position unchanged.
typedef int(PLUGIN_CALL* StreamSeekFn)(int offset, int origin, int* position);

// Plug-in operations (filled by plug-in in Initialise).
typedef int(PLUGIN_CALL* SetFileNameFn)(PluginInstance* instance, const char* name);
typedef int(PLUGIN_CALL* NoopFn)(PluginInstance* instance, ...);
typedef int(PLUGIN_CALL* OpenFn)(PluginInstance* instance);
typedef int(PLUGIN_CALL* CloseFn)(PluginInstance* instance);
typedef int(PLUGIN_CALL* SeekFn)(PluginInstance* instance, unsigned int target_ms);
typedef int(PLUGIN_CALL* GetInfoFn)(PluginInstance* instance, StreamInfo* info);

// The host's per-plug-in record. Slots not named here belong to the host
// and are never touched by the plug-in.
//
// Threads: the host calls the operations on threads of its own. The plug-in
// calls the host's services on the decoding thread it starts for each
// playback, and StreamRead and StreamSeek also on the host's thread inside
// Open. "The lock" is the plug-in's per-instance decoding lock, which the
// decoding thread holds across each block, OutputWrite included. Seek and
// GetInfo never take it: from any thread, inside a service or not, they
// return without waiting for a service to return, so a host's output may
// block in OutputWrite for a whole pause while its window thread goes on
// asking.
struct PluginInstance {
  uintptr_t reserved_0;
  // Filled by host. Decoding thread, lock held: whenever a block comes from
  // another logical stream than the block before.
  OutputOpenFn OutputOpen;
  // Filled by host. Decoding thread, lock held: once per block. It may block
  // (a full sound buffer, a pause); Seek and GetInfo do not wait for it.
  OutputWriteFn OutputWrite;
  // Filled by host. Decoding thread, lock not held: once per playback that
  // Open started, when decoding ends; kNoOutputHandle if OutputOpen was
  // never called.
  OutputCloseFn OutputClose;
  uintptr_t reserved_16;
  // Filled by host. Decoding thread, lock held: after a logical stream's
  // length was stored, and when the tracked bit rate changes.
  NotifyFn Notify;
  uintptr_t reserved_24;
  uintptr_t reserved_28;
  uintptr_t reserved_32;
  // Filled by plug-in on the decoding thread: kNoOutputHandle when it
  // starts, then the first OutputOpen result.
  intptr_t output_handle;
  uintptr_t reserved_40;
  // Filled by plug-in in Initialise; called by the host on its threads.
  // Before Open, on the host's thread. Takes no lock: during playback it
  // only hides the stream information (GetInfo answers 0) until the next
  // link or Open.
  SetFileNameFn SetFileName;
  NoopFn Noop;                // does nothing
  // Reads the headers through StreamRead and StreamSeek on the calling
  // thread, then starts the decoding thread.
  OpenFn Open;
  // Stops the decoding thread and waits for it, then releases the decoder
  // under the lock.
  CloseFn Close;
  // Leaves a request in one atomic word, which the decoding thread takes
  // before its next block; the latest request wins. A host that empties its
  // output for a seek does best to ask first: emptied first, the output lets
  // the decoding thread go, and it may fill the output again from the old
  // position before the request is in.
  SeekFn Seek;
  // Copies the report the decoding thread (or Open) last published, under a
  // lock of its own that is never held across a host or library call.
  GetInfoFn GetInfo;
  uintptr_t reserved_68[10];
  void* state;                // filled by plug-in in Initialise: this instance's PlaybackState
  // Filled by host. On the host's thread inside Open, without the lock
  // (before the decoding thread starts), then on the decoding thread with
  // the lock held. Never from another operation: neither GetInfo's library
  // calls nor Close's release of the decoder touch the stream.
  StreamReadFn StreamRead;
  StreamSeekFn StreamSeek;
};

// Filled by GetInfo; the host owns it. Slot 20 is never written.
struct StreamInfo {
  intptr_t zero;              // always 0
  const char* title;          // 1024-byte field of the plug-in
  intptr_t stereo;            // 1 for exactly two channels
  const char* audio_text;     // 128-byte field
  const char* format_text;    // 256-byte field
  uintptr_t reserved_20;
  intptr_t length_ms;
};

// Static and read-only; returned by Query.
struct PluginDescriptor {
  intptr_t field_0;           // 0
  const char* name;           // "DudOzudav UR2"
  const char* name_again;     // same storage as name
  const char* notice;         // one line naming the year
  intptr_t field_16;          // 5
  const char* file_types;     // "ogg\0audio/x-vorbis\0\0"
  intptr_t field_24;          // 0
  intptr_t field_28;          // 16
  intptr_t field_32;          // 0
};

// Returns a 32-bit value chosen by the host.
typedef intptr_t(PLUGIN_CALL* SendControlMessageFn)(intptr_t handle, int message, int zero,
                                                    intptr_t value);
typedef int(PLUGIN_CALL* ConfigPageProcFn)(intptr_t handle, int message, ConfigPage* page,
                                           intptr_t unused, SendControlMessageFn send);

// One control of a configuration page; the values are the host's to interpret.
struct ConfigControl {
  intptr_t field_0;
  intptr_t field_4;
  intptr_t field_8;
  intptr_t field_12;
  intptr_t field_16;
  intptr_t field_20;
  const char* text;
  intptr_t field_28;
  intptr_t field_32;
  intptr_t field_36;
  intptr_t field_40;
};

// Allocated by Configure; owned by the host until message 260 frees it.
struct ConfigPage {
  ConfigControl* controls;
  intptr_t control_count;
  ConfigPageProcFn proc;
};

// Host-owned; Configure writes only `page`.
struct ConfigRecord {
  uintptr_t reserved_0;
  uintptr_t reserved_4;
  ConfigPage* page;
};

// Configuration page messages.
enum : int {
  kConfigMessageCreate = 256,
  kConfigMessageSetUp = 259,
  kConfigMessageRelease = 260,
};

// Module exports.
typedef const PluginDescriptor*(PLUGIN_CALL* QueryFn)(void);
typedef int(PLUGIN_CALL* InitialiseFn)(PluginInstance* instance);
typedef int(PLUGIN_CALL* ShutdownFn)(PluginInstance* instance);
typedef int(PLUGIN_CALL* ConfigureFn)(ConfigRecord* record);

// Pinned wherever slots are 4 bytes wide, as on the real target.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define PLUGIN_PIN(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
PLUGIN_PIN(PluginDescriptor, field_0, 0);
PLUGIN_PIN(PluginDescriptor, name, 4);
PLUGIN_PIN(PluginDescriptor, name_again, 8);
PLUGIN_PIN(PluginDescriptor, notice, 12);
PLUGIN_PIN(PluginDescriptor, field_16, 16);
PLUGIN_PIN(PluginDescriptor, file_types, 20);
PLUGIN_PIN(PluginDescriptor, field_24, 24);
PLUGIN_PIN(PluginDescriptor, field_28, 28);
PLUGIN_PIN(PluginDescriptor, field_32, 32);
static_assert(sizeof(PluginDescriptor) == 36, "PluginDescriptor size");

PLUGIN_PIN(PluginInstance, reserved_0, 0);
PLUGIN_PIN(PluginInstance, OutputOpen, 4);
PLUGIN_PIN(PluginInstance, OutputWrite, 8);
PLUGIN_PIN(PluginInstance, OutputClose, 12);
PLUGIN_PIN(PluginInstance, reserved_16, 16);
PLUGIN_PIN(PluginInstance, Notify, 20);
PLUGIN_PIN(PluginInstance, reserved_24, 24);
PLUGIN_PIN(PluginInstance, reserved_28, 28);
PLUGIN_PIN(PluginInstance, reserved_32, 32);
PLUGIN_PIN(PluginInstance, output_handle, 36);
PLUGIN_PIN(PluginInstance, reserved_40, 40);
PLUGIN_PIN(PluginInstance, SetFileName, 44);
PLUGIN_PIN(PluginInstance, Noop, 48);
PLUGIN_PIN(PluginInstance, Open, 52);
PLUGIN_PIN(PluginInstance, Close, 56);
PLUGIN_PIN(PluginInstance, Seek, 60);
PLUGIN_PIN(PluginInstance, GetInfo, 64);
PLUGIN_PIN(PluginInstance, reserved_68, 68);
static_assert(sizeof(PluginInstance::reserved_68) == 40, "PluginInstance.reserved_68 size");
PLUGIN_PIN(PluginInstance, state, 108);
PLUGIN_PIN(PluginInstance, StreamRead, 112);
PLUGIN_PIN(PluginInstance, StreamSeek, 116);
static_assert(sizeof(PluginInstance) == 120, "PluginInstance size");

PLUGIN_PIN(OutputBlock, position_ms, 0);
PLUGIN_PIN(OutputBlock, length_ms, 4);
PLUGIN_PIN(OutputBlock, byte_count, 8);
PLUGIN_PIN(OutputBlock, pcm, 12);
static_assert(sizeof(OutputBlock) == 16, "OutputBlock size");

PLUGIN_PIN(StreamInfo, zero, 0);
PLUGIN_PIN(StreamInfo, title, 4);
PLUGIN_PIN(StreamInfo, stereo, 8);
PLUGIN_PIN(StreamInfo, audio_text, 12);
PLUGIN_PIN(StreamInfo, format_text, 16);
PLUGIN_PIN(StreamInfo, reserved_20, 20);
PLUGIN_PIN(StreamInfo, length_ms, 24);
static_assert(sizeof(StreamInfo) == 28, "StreamInfo size");

PLUGIN_PIN(ConfigRecord, reserved_0, 0);
PLUGIN_PIN(ConfigRecord, reserved_4, 4);
PLUGIN_PIN(ConfigRecord, page, 8);
static_assert(sizeof(ConfigRecord) == 12, "ConfigRecord size");

PLUGIN_PIN(ConfigPage, controls, 0);
PLUGIN_PIN(ConfigPage, control_count, 4);
PLUGIN_PIN(ConfigPage, proc, 8);
static_assert(sizeof(ConfigPage) == 12, "ConfigPage size");

PLUGIN_PIN(ConfigControl, field_0, 0);
PLUGIN_PIN(ConfigControl, field_4, 4);
PLUGIN_PIN(ConfigControl, field_8, 8);
PLUGIN_PIN(ConfigControl, field_12, 12);
PLUGIN_PIN(ConfigControl, field_16, 16);
PLUGIN_PIN(ConfigControl, field_20, 20);
PLUGIN_PIN(ConfigControl, text, 24);
PLUGIN_PIN(ConfigControl, field_28, 28);
PLUGIN_PIN(ConfigControl, field_32, 32);
PLUGIN_PIN(ConfigControl, field_36, 36);
PLUGIN_PIN(ConfigControl, field_40, 40);
static_assert(sizeof(ConfigControl) == 44, "ConfigControl size");
#undef PLUGIN_PIN
#endif
