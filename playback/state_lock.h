// The instance's two locks, each held for a scope.
#pragma once

#include "playback/playback_state.h"

// The decoder's: the decoding thread holds it for each whole iteration, Open
// and Close while no decoding thread competes for it.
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

// The report's: held only while plain fields are copied, so a host thread
// that takes it waits for a copy at most, never for a block.
class ReportLock {
 public:
  explicit ReportLock(PlaybackState* state) noexcept : lock_(&state->report_lock) {
    EnterCriticalSection(lock_);
  }
  ~ReportLock() { LeaveCriticalSection(lock_); }
  ReportLock(const ReportLock&) = delete;
  ReportLock& operator=(const ReportLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};
