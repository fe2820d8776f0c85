// The per-instance playback state and its lifetime.
#pragma once

#include <stdint.h>

#include <atomic>
#include <type_traits>

#include <vorbis/vorbisfile.h>

#include "playback/stream_adaptor.h"
#include "playback/stream_report.h"
#include "plugin/host_interface.h"

// One block per bound instance, from CreatePlaybackState (Initialise) to
// DestroyPlaybackState (Shutdown). Fields read by more than one thread
// without a lock, marked (atomic), go through LoadAtomic and StoreAtomic
// (atomic_field.h).
//
// Host threads never wait for the decoding thread: Seek leaves its request
// in one atomic word, and GetInfo copies the published report under a lock
// of its own that nobody holds across a host call. The decoding thread's
// lock is held across OutputWrite, which may block for a whole pause.
struct PlaybackState {
  char name[2048];          // last SetFileName; the fallback title (report_lock)
  char title_text[1024];    // written by GetInfo (report_lock)
  char format_text[256];    // written by GetInfo (report_lock)
  char audio_text[128];     // written by GetInfo (report_lock)
  // Guards the decoder, the thread's own fields (current_kbps) and the
  // adaptor during playback. Re-entrant, so host services called from the
  // decoding thread may call back in. Taken through StateLock.
  CRITICAL_SECTION lock;
  HANDLE thread;            // the decoding thread; null when there is none
  DWORD thread_id;
  int32_t running;          // 1 from a successful Open until Close (atomic)
  OggVorbis_File decoder;
  // The latest Seek: kSeekPending | target in milliseconds, or 0 (atomic).
  alignas(8) uint64_t seek_request;
  uint8_t average_bitrate_mode;  // written by GetInfo, read by the thread (atomic)
  int32_t current_kbps;     // the decoding thread's (lock)
  // Guards report, name and the three text fields; held only to copy them,
  // never across a host or library call. Taken through ReportLock.
  CRITICAL_SECTION report_lock;
  StreamReport report;
  StreamAdaptor adaptor;    // per playback; see stream_adaptor.h
};

constexpr uint64_t kSeekPending = uint64_t{1} << 32;
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free,
              "Seek must never wait: the request word needs lock-free 64-bit atomics");

// The state lives in host-visible GlobalAlloc memory and is never constructed.
static_assert(std::is_trivially_copyable_v<PlaybackState>);

inline PlaybackState* StateOf(PluginInstance* instance) noexcept {
  return static_cast<PlaybackState*>(instance->state);
}

// Allocates the instance's state and stores it in the instance record: no
// stream information, no seek request, no adaptor buffer, not running.
// False, with the record untouched, when the memory cannot be had.
bool CreatePlaybackState(PluginInstance* instance) noexcept;
// Frees the state of an instance whose playback is closed. The record keeps
// the stale pointer.
void DestroyPlaybackState(PluginInstance* instance) noexcept;
