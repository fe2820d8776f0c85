// Ends the program with a time-out when the plug-in stops making progress:
// no host call for a while, however long the whole playback takes.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>

#include "platform/win32_api.h"

class Watchdog {
 public:
  // activity: any count that grows while the plug-in works (polled).
  Watchdog(DWORD limit_ms, std::function<int64_t()> activity);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // What the program waits for, named in the message; null disarms.
  void Arm(const char* waiting_for);
  // Counts as progress; cheap enough for every host call.
  void Touch() { touches_.fetch_add(1, std::memory_order_relaxed); }

  // Time spent in the host's own work (writing the WAV into a pipe that a
  // slow reader drains) is not the plug-in's to answer for.
  class HostWork {
   public:
    explicit HostWork(Watchdog* dog) : dog_(dog) { dog_->host_work_.fetch_add(1); }
    ~HostWork() {
      dog_->Touch();
      dog_->host_work_.fetch_sub(1);
    }
    HostWork(const HostWork&) = delete;
    HostWork& operator=(const HostWork&) = delete;

   private:
    Watchdog* dog_;
  };

 private:
  static DWORD WINAPI Run(LPVOID self);
  void Loop();

  DWORD limit_ms_;
  std::function<int64_t()> activity_;
  std::atomic<const char*> waiting_for_{nullptr};
  std::atomic<int64_t> touches_{0};
  std::atomic<int> host_work_{0};
  HANDLE stop_;
  HANDLE thread_;
};
