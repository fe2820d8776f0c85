/*
 * Moves PCM from the decoding thread to a simulated sound card through one ring buffer. OnOpen
 * sizes the ring, OnWrite copies blocks in and sleeps on room_ when it is full, and the clock
 * thread takes out what the elapsed time allows and signals room_. The state they share is changed
 * under lock_, but the waits and the on_played callback happen outside it, so that the other side
 * can go on.
 */
#include "host/realtime_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "host/locked.h"
#include "platform/clock.h"

namespace {

// A sound card plays in periods of a few milliseconds.
constexpr DWORD kTickMs = 2;

}  // namespace

RealtimeOutput::RealtimeOutput(RealtimeOutputOptions options) : options_(std::move(options)) {
  room_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  blocked_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  quit_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  last_tick_ = MonotonicSeconds();
  clock_thread_ = CreateThread(nullptr, 0, ClockThread, this, 0, nullptr);
  if (clock_thread_ == nullptr) {
    fprintf(stderr, "host: cannot start the output's clock thread\n");
    abort();
  }
}

RealtimeOutput::~RealtimeOutput() {
  // The thread is joined before the handles close, since it still waits on quit_ and signals
  // room_.
  SetEvent(quit_);
  WaitForSingleObject(clock_thread_, INFINITE);
  CloseHandle(clock_thread_);
  CloseHandle(quit_);
  CloseHandle(blocked_);
  CloseHandle(room_);
}

void RealtimeOutput::Pause(bool paused) {
  Locked hold(lock_);
  paused_ = paused;
  last_tick_ = MonotonicSeconds();
  budget_ = 0;
}

void RealtimeOutput::Flush() {
  {
    Locked hold(lock_);
    read_ = 0;
    used_ = 0;
    budget_ = 0;
  }
  SetEvent(room_);
}

void RealtimeOutput::Stop() {
  {
    Locked hold(lock_);
    stopped_ = true;
  }
  SetEvent(room_);
}

// Call it only with no write in progress: a waiting OnWrite holds an index into writes_, which is
// cleared here, and it is not woken. A pause stays in force.
void RealtimeOutput::Reset() {
  Locked hold(lock_);
  stopped_ = false;
  read_ = 0;
  used_ = 0;
  budget_ = 0;
  played_ = 0;
  writes_.clear();
  ResetEvent(blocked_);
}

bool RealtimeOutput::WaitForBlockedWrite(DWORD timeout_ms) {
  return WaitForSingleObject(blocked_, timeout_ms) == WAIT_OBJECT_0;
}

int RealtimeOutput::WritesStarted() {
  Locked hold(lock_);
  return static_cast<int>(writes_.size());
}

std::vector<OutputWriteRecord> RealtimeOutput::Writes() {
  Locked hold(lock_);
  return writes_;
}

int64_t RealtimeOutput::PlayedBytes() {
  Locked hold(lock_);
  return played_;
}

void RealtimeOutput::Attach(HostServices& host) {
  host.on_open = [this](int rate, int channels) { OnOpen(rate, channels); };
  host.on_write = [this](const OutputBlock& block) { OnWrite(block); };
}

void RealtimeOutput::OnOpen(int rate, int channels) {
  Locked hold(lock_);
  // A later link with another format plays on through the same ring, as
  // the plug-in keeps writing to the first handle.
  frame_bytes_ = 2 * channels;
  bytes_per_second_ = static_cast<double>(rate) * frame_bytes_ * options_.speed;
  // Cut below to whole frames, with one frame as the least. Stereo at 11025 Hz and 500 ms gives
  // 22050 bytes, which becomes 22048.
  size_t bytes = static_cast<size_t>(static_cast<double>(rate) * frame_bytes_ * options_.ring_ms / 1000.0);
  bytes -= bytes % static_cast<size_t>(frame_bytes_);
  bytes = std::max(bytes, static_cast<size_t>(frame_bytes_));
  if (bytes > ring_.size()) {
    // Grown with what it holds kept in order.
    std::vector<unsigned char> grown(bytes);
    for (size_t i = 0; i < used_; ++i) grown[i] = ring_[(read_ + i) % ring_.size()];
    ring_.swap(grown);
    read_ = 0;
  }
}

int RealtimeOutput::TakeLocked(const unsigned char* bytes, int count) {
  size_t room = ring_.size() - used_;
  size_t take = std::min(room, static_cast<size_t>(count));
  // Needs a ring that is not empty, which OnWrite checks. With 8 bytes, read_ 6 and used_ 1, three
  // new bytes go to 7, 0 and 1.
  size_t write = (read_ + used_) % ring_.size();
  for (size_t i = 0; i < take; ++i) ring_[(write + i) % ring_.size()] = bytes[i];
  used_ += take;
  return static_cast<int>(take);
}

void RealtimeOutput::OnWrite(const OutputBlock& block) {
  const auto* bytes = static_cast<const unsigned char*>(block.pcm);
  int left = block.byte_count;
  size_t index;
  {
    Locked hold(lock_);
    OutputWriteRecord record;
    record.position_ms = block.position_ms;
    record.byte_count = block.byte_count;
    record.entered_s = MonotonicSeconds();
    writes_.push_back(record);
    index = writes_.size() - 1;
  }
  // In pieces as room comes, as a player copies into its sound buffer; the
  // block is the plug-in's again once this returns.
  for (;;) {
    {
      Locked hold(lock_);
      // Before the first OnOpen there is no ring, so the block is dropped: no clock tick could
      // make room for it.
      if (stopped_ || ring_.empty()) return;
      int taken = TakeLocked(bytes, left);
      bytes += taken;
      left -= taken;
      if (left == 0) return;
      writes_[index].waited = true;
    }
    SetEvent(blocked_);
    // room_ stays signalled until a wait takes it, so a signal sent since the lock was released is
    // not lost. A stale one only costs another turn of the loop.
    WaitForSingleObject(room_, INFINITE);
  }
}

void RealtimeOutput::TickLocked(double now, std::vector<unsigned char>* played) {
  double elapsed = now - last_tick_;
  last_tick_ = now;
  if (paused_ || used_ == 0 || frame_bytes_ == 0) {
    // Nothing plays: a sound card does not catch up on silence.
    budget_ = 0;
    return;
  }
  // Only whole frames leave the ring, and the rest of the budget carries over. At 44100 Hz stereo
  // and speed 1, 2 ms is worth 352.8 bytes: 352 are played and 0.8 waits for the next tick.
  budget_ += elapsed * bytes_per_second_;
  size_t take = std::min(used_, static_cast<size_t>(budget_));
  take -= take % static_cast<size_t>(frame_bytes_);
  if (take == 0) return;
  budget_ -= static_cast<double>(take);
  if (played != nullptr) {
    played->resize(take);
    for (size_t i = 0; i < take; ++i) (*played)[i] = ring_[(read_ + i) % ring_.size()];
  }
  read_ = (read_ + take) % ring_.size();
  used_ -= take;
  played_ += static_cast<int64_t>(take);
}

DWORD WINAPI RealtimeOutput::ClockThread(LPVOID self_pointer) {
  auto* self = static_cast<RealtimeOutput*>(self_pointer);
  std::vector<unsigned char> played;
  while (WaitForSingleObject(self->quit_, kTickMs) == WAIT_TIMEOUT) {
    played.clear();
    int64_t before;
    int64_t after;
    {
      Locked hold(self->lock_);
      before = self->played_;
      self->TickLocked(MonotonicSeconds(), self->options_.on_played ? &played : nullptr);
      after = self->played_;
    }
    // No progress means no new room, so the writer is left asleep.
    if (after == before) continue;
    SetEvent(self->room_);
    if (self->options_.on_played) self->options_.on_played(played.data(), static_cast<int>(played.size()));
  }
  return 0;
}
