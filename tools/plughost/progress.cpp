/*
 * Gathers playback counts and per-channel peaks under one lock and renders a copy of them as a
 * line of text. OnOpen only marks a new link; the first OnBlock after it fixes where that link
 * starts, since positions arrive with blocks. Take copies the totals out, and the formatting
 * functions then work on that copy without the lock.
 */
#include "tools/plughost/progress.h"

#include <math.h>
#include <stdio.h>

#include "tools/plughost/peak_meter.h"

void Progress::OnOpen(int rate, int channels) {
  Locked hold(lock_);
  rate_ = rate;
  channels_ = channels > 0 ? channels : 1;
  next_channel_ = 0;
  peaks_.assign(static_cast<size_t>(channels_), 0);
  new_link_ = true;
  ++links_;
}

void Progress::OnBlock(const OutputBlock& block) {
  Locked hold(lock_);
  if (peaks_.empty()) peaks_.assign(1, 0);
  // If the last link stopped at 593000 ms and this block reports 593100, the link starts at 593000
  // and Take gives a position of 100.
  if (new_link_) {
    // Block positions count from the start of the file; the link began
    // where the previous one ended, unless the positions start over.
    link_start_ms_ = any_block_ && block.position_ms >= last_position_ms_ ? last_position_ms_ : 0;
    new_link_ = false;
  }
  any_block_ = true;
  last_position_ms_ = block.position_ms;
  length_ms_ = block.length_ms;

  const int samples = block.byte_count > 0 ? block.byte_count / 2 : 0;
  // Counted from peaks_, which has at least one entry here even if no OnOpen came, so the division
  // below cannot be by zero.
  const int channels = static_cast<int>(peaks_.size());
  next_channel_ = AccumulatePeaks(static_cast<const int16_t*>(block.pcm), samples, channels,
                                  next_channel_, peaks_.data());
  ++blocks_;
  bytes_ += block.byte_count;
  // Added block by block at the format in force, so the sum holds across links: 176400 bytes of
  // stereo at 44100 Hz add 1.0 s.
  if (rate_ > 0) seconds_ += block.byte_count / (2.0 * channels * rate_);
}

ProgressSnapshot Progress::Take() {
  Locked hold(lock_);
  ProgressSnapshot snapshot;
  snapshot.position_ms = last_position_ms_ - link_start_ms_;
  if (snapshot.position_ms < 0) snapshot.position_ms = 0;
  snapshot.length_ms = length_ms_;
  snapshot.stream_position_ms = last_position_ms_;
  snapshot.links = links_;
  snapshot.peaks = peaks_;
  // Zeroed but not resized, so the next snapshot covers only what follows and keeps its channel
  // count.
  for (int& peak : peaks_) peak = 0;
  snapshot.blocks = blocks_;
  snapshot.bytes = bytes_;
  snapshot.seconds = seconds_;
  return snapshot;
}

std::string FormatClock(int ms) {
  if (ms < 0) return "--:--";
  char text[32];
  // Minutes run on past the hour: 3725000 ms gives "62:05".
  int seconds = ms / 1000;
  snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

namespace {

std::string Decibels(int peak) {
  // log10(0) has no finite value; this text is as wide as the six characters of " %5.1f", so the
  // columns stay put.
  if (peak == 0) return "  -inf";
  char text[32];
  snprintf(text, sizeof text, " %5.1f", 20.0 * log10(peak / 32768.0));
  return text;
}

}  // namespace

std::string FormatProgressLine(const ProgressSnapshot& snapshot, int columns) {
  std::string line;
  if (snapshot.links > 1) line = "link " + std::to_string(snapshot.links) + "  ";
  line += FormatClock(snapshot.position_ms) + " / " +
          (snapshot.length_ms > 0 ? FormatClock(snapshot.length_ms) : "--:--");
  char text[32];
  if (snapshot.length_ms > 0) {
    // 100.0 makes this floating-point, so a long position cannot overflow int; 61200 of 180000 ms
    // gives 34.
    int percent = static_cast<int>(100.0 * snapshot.position_ms / snapshot.length_ms);
    snprintf(text, sizeof text, " %3d%%", percent > 100 ? 100 : percent);
    line += text;
  }
  if (snapshot.links > 1) line += "  (" + FormatClock(snapshot.stream_position_ms) + " in all)";
  std::string peaks = "  peak";
  int loudest = 0;
  for (int peak : snapshot.peaks) {
    peaks += Decibels(peak);
    if (peak > loudest) loudest = peak;
  }
  peaks += " dB";
  // A room of 0 means no limit, which is what columns of 0 or 1 give; 80 columns leave 79.
  const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  if (room > 0 && line.size() + peaks.size() > room && snapshot.peaks.size() > 1) {
    peaks = "  peak" + Decibels(loudest) + " dB";
  }
  // Rather none than a cut figure.
  if (room > 0 && line.size() + peaks.size() > room) peaks.clear();
  line += peaks;
  if (room > 0 && line.size() > room) line.resize(room);
  return line;
}
