/*
 * Joins a session and a real-time output into one player, and runs threads that query and seek an
 * instance while it decodes. A UiThread starts polling in its constructor, gathers timings and a
 * count of unusable answers, and leaves them for reading once Stop has joined it.
 */
#include "host/player.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "platform/clock.h"

Player::Player(PluginModule& module, RealtimeOutputOptions options)
    : session(module), output(std::move(options)) {
  output.Attach(session.host);
}

int Player::Open(std::vector<unsigned char> bytes, HostStreamOptions options, const char* name,
                 std::optional<unsigned int> seek_ms) {
  output.Reset();
  session.host.ResetRecords();
  return session.Open(std::move(bytes), options, name, seek_ms);
}

int Player::Stop() {
  // In the other order Close could wait for a decoding thread that is itself stuck in OnWrite on a
  // full ring.
  output.Stop();
  return session.Close();
}

UiThread::UiThread(PluginInstance* instance, UiThreadOptions options)
    : instance_(instance), options_(options), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // Poll may run before this returns, so it relies on stop_ and options_ being set above and
  // leaves thread_ alone.
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  if (thread_ == nullptr) {
    fprintf(stderr, "host: cannot start a UI thread\n");
    abort();
  }
}

void UiThread::Stop() {
  if (thread_ == nullptr) return;
  SetEvent(stop_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stop_);
  thread_ = nullptr;
}

DWORD WINAPI UiThread::Run(LPVOID self) {
  static_cast<UiThread*>(self)->Poll();
  return 0;
}

void UiThread::Poll() {
  uint32_t random = options_.seed;
  const char* title = nullptr;  // the fields' addresses never change
  for (long poll = 1; WaitForSingleObject(stop_, options_.interval_ms) == WAIT_TIMEOUT; ++poll) {
    StreamInfo record;
    // A zero or stereo field that GetInfo leaves unwritten keeps its 0x5A bytes and fails the
    // check below.
    memset(&record, 0x5A, sizeof record);
    double start = MonotonicSeconds();
    int result = instance_->GetInfo(instance_, &record);
    info_seconds.push_back(MonotonicSeconds() - start);
    if (result == 1) {
      ++infos_with_data;
      // The texts are not read: another UI thread's GetInfo may be writing them.
      bool sound = record.zero == 0 && (record.stereo == 0 || record.stereo == 1) && record.length_ms >= 0 &&
                   record.title != nullptr && record.audio_text != nullptr && record.format_text != nullptr &&
                   (title == nullptr || record.title == title);
      if (!sound) ++unsound;
      title = record.title;
    } else if (result != 0) {
      ++unsound;
    }
    if (options_.seek_every > 0 && poll % options_.seek_every == 0) {
      // The low bits of such a generator repeat quickly, so the next line shifts them out. Seed 1
      // gives 1015568748, then 3967065 after the shift, and so 65 ms with a range of 1000.
      random = random * 1664525u + 1013904223u;
      unsigned int target = options_.seek_range_ms > 0 ? (random >> 8) % options_.seek_range_ms : 0;
      start = MonotonicSeconds();
      if (instance_->Seek(instance_, target) != 1) ++unsound;
      seek_seconds.push_back(MonotonicSeconds() - start);
    }
  }
}
