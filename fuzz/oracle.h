// The differential oracle: follows the plug-in's run call by call and checks
// it against a direct decode of the same bytes (reference_decode.h). A
// mismatch aborts with a message naming the first block that differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "fuzz/fuzz_script.h"
#include "plugin/host_interface.h"
#include "reference/reference_decode.h"

class Oracle {
 public:
  Oracle(const uint8_t* stream, size_t size, bool seekable, ComparisonRules rules);
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Main thread, once Open has returned.
  void CheckOpen(int opened);
  // Main thread, just before Close or Shutdown may stop the playback.
  void HostStopping() { stopping_.store(true); }
  // On the thread that asks the plug-in to seek, just before it asks.
  void OnSeek(unsigned int target_ms);
  // From the host's output services, on the decoding thread.
  void OnOutputOpen(int rate, int channels);
  void OnBlock(const OutputBlock& block);
  void OnOutputClose();

 private:
  ReferenceDecode reference_;
  ComparisonRules rules_;
  std::atomic<bool> stopping_{false};
  // The decoding thread's, once playback runs; before that the main
  // thread's (seeks before Open), ordered by the thread's start.
  bool comparing_ = true;
  bool seek_since_block_ = true;
  bool open_pending_ = false;
  int open_rate_ = 0;
  int open_channels_ = 0;
  int blocks_ = 0;
  int32_t last_position_ms_ = 0;
};
