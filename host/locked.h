// The host side's own locks: a critical section made and deleted with the
// object that owns it, held for a scope by Locked.
#pragma once

#include <mutex>

#include "platform/win32_api.h"

class HostLock {
 public:
  HostLock() { InitializeCriticalSection(&section_); }
  ~HostLock() { DeleteCriticalSection(&section_); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

  void lock() { EnterCriticalSection(&section_); }
  void unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

using Locked = std::lock_guard<HostLock>;
