// The instance's two locks, each held for a scope.
#pragma once

#include "playback/playback_state.h"

// Holds the state's critical section `member` from construction to the end
// of the scope.
template <CRITICAL_SECTION PlaybackState::*member>
class ScopedStateLock {
 public:
  explicit ScopedStateLock(PlaybackState* state) noexcept : lock_(&(state->*member)) {
    EnterCriticalSection(lock_);
  }
  ~ScopedStateLock() { LeaveCriticalSection(lock_); }
  ScopedStateLock(const ScopedStateLock&) = delete;
  ScopedStateLock& operator=(const ScopedStateLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// The decoder's: the decoding thread holds it for each whole iteration, Open
// and Close while no decoding thread competes for it.
using StateLock = ScopedStateLock<&PlaybackState::lock>;

// The report's: held only while plain fields are copied, so a host thread
// that takes it waits for a copy at most, never for a block.
using ReportLock = ScopedStateLock<&PlaybackState::report_lock>;
