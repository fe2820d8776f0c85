// The per-instance playback state, its atomic accessors and its lifetime.
#pragma once

#include <stdint.h>

#include <atomic>
#include <type_traits>

#include <vorbis/vorbisfile.h>

#include "playback/stream_adaptor.h"
#include "plugin/host_interface.h"

// One block per bound instance, from CreatePlaybackState (Initialise) to
// DestroyPlaybackState (Shutdown). Fields read by more than one thread
// without the lock go through the atomic accessors below.
struct PlaybackState {
  char name[2048];          // last SetFileName; the fallback title
  char title_text[1024];    // written by GetInfo
  char format_text[256];    // written by GetInfo
  char audio_text[128];     // written by GetInfo
  int32_t length_ms;        // current logical stream; written by the decoding thread
  // Guards the decoder, the seek request, and every write of length_ms,
  // current_kbps, average_bitrate_mode and info during playback. Re-entrant,
  // so host services called from the decoding thread may call back in.
  // Taken through the guards in state_lock.h.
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

inline PlaybackState* StateOf(PluginInstance* instance) noexcept {
  return static_cast<PlaybackState*>(instance->state);
}

template <typename T>
inline T LoadAtomic(T& field) noexcept {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreAtomic(T& field, T value) noexcept {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// Allocates the instance's state and stores it in the instance record: no
// stream information, no seek request, no adaptor buffer, not running.
// False, with the record untouched, when the memory cannot be had.
bool CreatePlaybackState(PluginInstance* instance) noexcept;
// Frees the state of an instance whose playback is closed. The record keeps
// the stale pointer.
void DestroyPlaybackState(PluginInstance* instance) noexcept;
