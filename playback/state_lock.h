// The instance's lock, held for a scope, and the step that lets a waiting
// host call in between blocks.
#pragma once

#include <stdint.h>

#include <atomic>

#include "playback/playback_state.h"

// The plain way in: the decoding thread's, and that of Open and Close, which
// take the lock only while no decoding thread competes for it.
class StateLock {
 public:
  explicit StateLock(PlaybackState* state) noexcept : lock_(&state->lock) {
    EnterCriticalSection(lock_);
  }
  ~StateLock() { LeaveCriticalSection(lock_); }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// A host call's way in (Seek, GetInfo), announced while it waits so that the
// decoding thread steps aside between blocks (LetWaitingHostCallIn).
class HostCallLock {
 public:
  explicit HostCallLock(PlaybackState* state) noexcept : state_(state) {
    std::atomic_ref<int32_t>(state->lock_waiters).fetch_add(1, std::memory_order_acq_rel);
    EnterCriticalSection(&state->lock);
    std::atomic_ref<uint32_t>(state->lock_entries).fetch_add(1, std::memory_order_acq_rel);
    std::atomic_ref<int32_t>(state->lock_waiters).fetch_sub(1, std::memory_order_acq_rel);
  }
  ~HostCallLock() { LeaveCriticalSection(&state_->lock); }
  HostCallLock(const HostCallLock&) = delete;
  HostCallLock& operator=(const HostCallLock&) = delete;

 private:
  PlaybackState* state_;
};

// On the decoding thread after a block, without the lock: a waiting Seek or
// GetInfo goes before the next block; it holds the lock only briefly. One at
// most: a host that asks without pause must not stall playback.
inline void LetWaitingHostCallIn(PlaybackState* state) noexcept {
  if (LoadAtomic(state->lock_waiters) == 0) return;
  uint32_t entries = LoadAtomic(state->lock_entries);
  while (LoadAtomic(state->lock_waiters) != 0 && LoadAtomic(state->lock_entries) == entries) {
    Sleep(0);
  }
}
