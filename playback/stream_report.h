// What GetInfo answers, as the decoding side last published it.
#pragma once

#include <stdint.h>

struct PluginInstance;
struct PlaybackState;

// Built from the library's comment and info calls where the decoder is
// already held (Open, the decoding thread), so that GetInfo reads plain
// copies and never waits for the decoder. Guarded by the state's report_lock.
struct StreamReport {
  int32_t has_stream;          // 0: no stream information; GetInfo answers 0
  int32_t stereo;              // 1 for exactly two channels
  int32_t length_ms;           // the current logical stream's
  int32_t average_kbps;        // whole-stream bit rate, for the average mode
  int32_t current_kbps;        // the decoding thread's tracked figure
  char title[1024];            // the display title, as GetInfo hands it out
  char audio_text[128];        // "stereo 44.1khz"
};

// Bits per second as the host's kbps (units of 1024, truncated); the
// library's negative "unknown" results show as 0.
inline int32_t KbpsOf(long bits_per_second) noexcept {
  return bits_per_second > 0 ? static_cast<int32_t>(bits_per_second / 1024) : 0;
}

// Decoder held: a new logical stream (or Open) publishes the whole report.
void PublishStreamLocked(PluginInstance* instance, int32_t length_ms) noexcept;
// The decoding thread's tracked bit rate changed. A withdrawn report stays
// withdrawn: only a new logical stream brings the information back.
void PublishCurrentKbps(PlaybackState* state, int32_t kbps) noexcept;
// No stream information until the next publication (SetFileName, Open,
// Close); the name, if given, is the new fallback title.
void WithdrawStream(PlaybackState* state, const char* name = nullptr) noexcept;
