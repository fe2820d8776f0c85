// What has played so far: fed from the host's output services on the
// decoding thread, read by the main thread for the progress and summary lines.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/locked.h"
#include "plugin/host_interface.h"

struct ProgressSnapshot {
  int position_ms = 0;       // within the current link
  int length_ms = 0;         // of the current link; 0 when not known
  int stream_position_ms = 0;  // since the start of the stream, over every link
  int links = 0;             // the logical streams begun so far (OutputOpen calls)
  std::vector<int> peaks;    // per channel since the last snapshot, 0..32768
  int64_t blocks = 0;
  int64_t bytes = 0;
  double seconds = 0;        // audio delivered, over every format
};

class Progress {
 public:
  void OnOpen(int rate, int channels);
  void OnBlock(const OutputBlock& block);
  // Clears the peaks gathered so far.
  ProgressSnapshot Take();

 private:
  HostLock lock_;            // guards everything below
  int rate_ = 0;
  int channels_ = 0;
  int next_channel_ = 0;     // a block may, in principle, end mid-frame
  bool new_link_ = false;
  bool any_block_ = false;
  int last_position_ms_ = 0;
  int link_start_ms_ = 0;
  int length_ms_ = 0;
  int links_ = 0;
  std::vector<int> peaks_;
  int64_t blocks_ = 0;
  int64_t bytes_ = 0;
  double seconds_ = 0;
};

// "01:02 / 03:00  34%  peak -3.1 -4.0 dB"; in a chained stream with the link
// and the time since the stream's start: "link 3  00:02 / 00:05  40%  (09:55
// in all)  peak ...". Kept within columns - 1 characters when columns > 0,
// so that a terminal never wraps it: the peaks shrink to the loudest
// channel's first, then go, then the line is cut.
std::string FormatProgressLine(const ProgressSnapshot& snapshot, int columns = 0);
// "mm:ss", or "--:--" for an unknown time.
std::string FormatClock(int ms);
