// A player's sound output: a ring of a set length that a clock thread drains
// at real-time pace, as a sound card plays it. OutputWrite copies each block
// in and waits while the ring is full, so it blocks for about a block's
// duration while playing and for the whole pause while paused.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "host/host_services.h"
#include "host/locked.h"

struct RealtimeOutputOptions {
  DWORD ring_ms = 500;
  // The clock's pace: 1 plays in real time, 10 ten times as fast.
  double speed = 1.0;
  // On the clock thread, without the output's lock: the bytes just played.
  std::function<void(const unsigned char* bytes, int count)> on_played = nullptr;
};

// One OutputWrite as the output saw it.
struct OutputWriteRecord {
  int position_ms = 0;
  int byte_count = 0;
  bool waited = false;       // found the ring full at least once
  double entered_s = 0;      // MonotonicSeconds() when the call came in
};

class RealtimeOutput {
 public:
  explicit RealtimeOutput(RealtimeOutputOptions options = {});
  // Stops the clock thread; the playback must be closed by then.
  ~RealtimeOutput();
  RealtimeOutput(const RealtimeOutput&) = delete;
  RealtimeOutput& operator=(const RealtimeOutput&) = delete;

  // The clock stops (the ring keeps what it holds, and a full ring keeps
  // the writer waiting) or goes on.
  void Pause(bool paused);
  // Drops what the ring holds: a waiting write finds room.
  void Flush();
  // Every write returns at once from now on, dropping its block, so that a
  // Close waiting for the decoding thread is not kept waiting by the ring.
  void Stop();
  // Ready for the next playback: empty, not stopped, records cleared.
  void Reset();

  // The output services' side, on the decoding thread: a host's on_open
  // and on_write observers call these (Attach makes them the observers).
  void OnOpen(int rate, int channels);
  // Returns once the whole block is in the ring, or at once when stopped.
  void OnWrite(const OutputBlock& block);
  void Attach(HostServices& host);

  // Set each time a write finds the ring full and starts to wait (auto-reset).
  bool WaitForBlockedWrite(DWORD timeout_ms);
  // Writes that have come in, the one now waiting included.
  int WritesStarted();
  std::vector<OutputWriteRecord> Writes();
  int64_t PlayedBytes();

 private:
  static DWORD WINAPI ClockThread(LPVOID self);
  void TickLocked(double now, std::vector<unsigned char>* played);
  int TakeLocked(const unsigned char* bytes, int count);

  RealtimeOutputOptions options_;
  HostLock lock_;          // guards everything below but the handles
  HANDLE room_;            // auto-reset: the ring changed (played, flushed, stopped)
  HANDLE blocked_;         // auto-reset: a write started waiting
  HANDLE quit_;            // manual-reset: the clock thread ends
  HANDLE clock_thread_;
  std::vector<unsigned char> ring_;
  size_t read_ = 0;
  size_t used_ = 0;
  int frame_bytes_ = 0;
  double bytes_per_second_ = 0;
  double budget_ = 0;       // bytes the clock owes the ring
  double last_tick_ = 0;
  bool paused_ = false;
  bool stopped_ = false;
  int64_t played_ = 0;
  std::vector<OutputWriteRecord> writes_;
};
