// GetInfo: the title, format text and audio text the host shows, from the
// report the decoding side last published.
#include "playback/stream_info.h"

#include <string.h>

#include "playback/atomic_field.h"
#include "playback/playback_state.h"
#include "playback/state_lock.h"

namespace {

const char kFormatName[] = "OggVorbis";

static_assert(sizeof(PlaybackState::title_text) == sizeof(StreamReport::title));
static_assert(sizeof(PlaybackState::audio_text) == sizeof(StreamReport::audio_text));

// The first report that finds no whole-stream bit rate says so once and
// switches to the figure the decoding thread tracks.
void FormatBitrateTextLocked(PlaybackState* state, const StreamReport& report) {
  if (LoadAtomic(state->average_bitrate_mode) != 0) {
    if (report.average_kbps < 1) {
      StoreAtomic<uint8_t>(state->average_bitrate_mode, 0);
      wsprintfA(state->format_text, "%s --kbps", kFormatName);
    } else {
      wsprintfA(state->format_text, "%s %dkbps", kFormatName, static_cast<int>(report.average_kbps));
    }
    return;
  }
  wsprintfA(state->format_text, "%s %dkbps", kFormatName, static_cast<int>(report.current_kbps));
}

}  // namespace

PLUGIN_REALIGN int PLUGIN_CALL GetInfo(PluginInstance* instance, StreamInfo* record) noexcept {
  PlaybackState* state = StateOf(instance);
  // Never the decoding thread's lock: it is held across OutputWrite, which
  // blocks for as long as the host's output is paused.
  ReportLock hold(state);
  const StreamReport& report = state->report;
  if (report.has_stream == 0) return 0;
  memcpy(state->title_text, report.title, sizeof state->title_text);
  memcpy(state->audio_text, report.audio_text, sizeof state->audio_text);
  FormatBitrateTextLocked(state, report);
  record->zero = 0;
  record->title = state->title_text;
  record->stereo = report.stereo;
  record->audio_text = state->audio_text;
  record->format_text = state->format_text;
  record->length_ms = report.length_ms;
  return 1;
}
