// Per-instance playback state and the operations that drive it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <type_traits>

#include <vorbis/vorbisfile.h>

#include "playback/stream_adaptor.h"
#include "plugin/host_interface.h"

// One block per bound instance, allocated with GlobalAlloc by Initialise and
// freed by Shutdown. Fields read by more than one thread without the lock go
// through the atomic accessors below.
struct PlaybackState {
  char name[2048];          // last SetFileName; the fallback title
  char title_text[1024];    // written by GetInfo
  char format_text[256];    // written by GetInfo
  char audio_text[128];     // written by GetInfo
  int32_t length_ms;        // current logical stream; written by the decoding thread
  // Guards the decoder, the seek request, and every write of length_ms,
  // current_kbps, average_bitrate_mode and info during playback. Re-entrant,
  // so host services called from the decoding thread may call back in.
  CRITICAL_SECTION lock;
  HANDLE thread;            // the decoding thread; null when there is none
  DWORD thread_id;
  int32_t running;          // 1 from a successful Open until Close (atomic)
  OggVorbis_File decoder;
  int32_t seek_pending;     // under the lock
  uint32_t seek_target_ms;  // under the lock
  vorbis_info* info;        // null means no stream information (atomic)
  uint8_t average_bitrate_mode;
  int32_t current_kbps;
  // Host calls waiting for the lock, and those let in so far (atomic). The
  // decoding thread lets one in between blocks: neither lock is fair, and it
  // would take the lock straight back for as long as the stream lasts.
  int32_t lock_waiters;
  uint32_t lock_entries;
  StreamAdaptor adaptor;    // per playback; see stream_adaptor.h
};

// The state lives in host-visible GlobalAlloc memory and is never constructed.
static_assert(std::is_trivially_copyable_v<PlaybackState>);

inline PlaybackState* StateOf(PluginInstance* instance) {
  return static_cast<PlaybackState*>(instance->state);
}

template <typename T>
inline T LoadAtomic(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreAtomic(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// Entered from outside (the host, or the system starting a thread), which
// on 32-bit Windows promises a stack aligned to 4 bytes only: realign before
// any SSE code runs.
#define PLUGIN_REALIGN __attribute__((force_align_arg_pointer))

// Operations installed into the instance record by Initialise.
PLUGIN_REALIGN int PLUGIN_CALL SetFileName(PluginInstance* instance, const char* name) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Open(PluginInstance* instance) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Close(PluginInstance* instance) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Seek(PluginInstance* instance, unsigned int target_ms) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL GetInfo(PluginInstance* instance, StreamInfo* info) noexcept;

// Takes the lock for a host call, announced so that the decoding thread
// steps aside between blocks.
inline void EnterLockForHost(PlaybackState* state) {
  std::atomic_ref<int32_t>(state->lock_waiters).fetch_add(1, std::memory_order_acq_rel);
  EnterCriticalSection(&state->lock);
  std::atomic_ref<uint32_t>(state->lock_entries).fetch_add(1, std::memory_order_acq_rel);
  std::atomic_ref<int32_t>(state->lock_waiters).fetch_sub(1, std::memory_order_acq_rel);
}

// Stream adaptor handed to ov_open_callbacks; the data source is the instance.
size_t AdaptorRead(void* dest, size_t size, size_t count, void* instance) noexcept;
int AdaptorSeek(void* instance, ogg_int64_t offset, int origin) noexcept;
int AdaptorClose(void* instance) noexcept;
long AdaptorTell(void* instance) noexcept;

PLUGIN_REALIGN DWORD WINAPI DecodeThread(LPVOID instance) noexcept;

// Seconds from the library as whole milliseconds, truncated toward zero.
// Granule positions come from the file: a time past what 32 bits hold is
// pinned to the nearest end rather than converted (undefined behaviour).
inline int32_t SecondsToMs(double seconds) {
  double ms = seconds * 1000.0;
  if (ms >= 2147483647.0) return INT32_MAX;
  if (ms <= -2147483648.0) return INT32_MIN;
  return ms == ms ? static_cast<int32_t>(ms) : 0;
}
