/*
 * Runs a polling thread that ends the whole process once the touches and the activity count stand
 * still for the limit while a wait is armed. Arm and Touch only change atomics, which the loop
 * reads on its next poll.
 */
#include "tools/plughost/watchdog.h"

#include <stdlib.h>

#include <utility>

#include "tools/plughost/exit_codes.h"

namespace {

constexpr DWORD kPollMs = 200;

}  // namespace

Watchdog::Watchdog(DWORD limit_ms, std::function<int64_t()> activity)
    : limit_ms_(limit_ms), activity_(std::move(activity)) {
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

Watchdog::~Watchdog() {
  // Wakes the loop at once; stop_ is closed only after the thread has ended, because the loop
  // waits on it.
  SetEvent(stop_);
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  CloseHandle(stop_);
}

void Watchdog::Arm(const char* waiting_for) {
  // Arming starts a fresh wait.
  Touch();
  waiting_for_.store(waiting_for);
}

DWORD WINAPI Watchdog::Run(LPVOID self) {
  static_cast<Watchdog*>(self)->Loop();
  return 0;
}

void Watchdog::Loop() {
  int64_t last_seen = -1;
  DWORD last_change = GetTickCount();
  while (WaitForSingleObject(stop_, kPollMs) == WAIT_TIMEOUT) {
    int64_t seen = touches_.load(std::memory_order_relaxed) + activity_();
    DWORD now = GetTickCount();
    // Host work in progress restarts the clock at every poll, even with the counts unchanged.
    if (seen != last_seen || host_work_.load() > 0) {
      last_seen = seen;
      last_change = now;
      continue;
    }
    const char* waiting_for = waiting_for_.load();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (waiting_for == nullptr || now - last_change < limit_ms_) continue;
    Complain("time-out: no word from the plug-in for %lu s while %s",
             static_cast<unsigned long>(limit_ms_ / 1000), waiting_for);
    // The main thread is stuck inside the plug-in; nothing can be unwound.
    _Exit(kExitTimeout);
  }
}
