// Publishing what GetInfo reports: the title, the audio text, the stereo
// flag, the length and the bit rates, built where the decoder is held.
#include "playback/stream_report.h"

#include <stdio.h>
#include <string.h>

#include "playback/playback_state.h"
#include "playback/state_lock.h"
#include "playback/title_writer.h"

namespace {

bool IsArtist(const char* comment) { return _strnicmp(comment, "artist=", 7) == 0; }
bool IsTitle(const char* comment) { return _strnicmp(comment, "title=", 6) == 0; }

// Cover art stored as a comment: base64 text, often hundreds of KB, that
// would fill the title and push the readable comments out of it.
bool IsPicture(const char* comment) {
  return _strnicmp(comment, "METADATA_BLOCK_PICTURE=", 23) == 0 ||
         _strnicmp(comment, "COVERART=", 9) == 0 || _strnicmp(comment, "COVERARTMIME=", 13) == 0;
}

size_t CommentLength(const vorbis_comment* comments, int i) {
  // The library records each length; a comment may hold a NUL of its own.
  int length = comments->comment_lengths[i];
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Artist and title first, every other comment in parentheses; without both,
// all comments joined in stored order. Pictures count as no comment at all.
// False, with nothing written, when no comment is left to show: the stream's
// name is the title then.
bool FormatTitleLocked(TitleWriter& title, const vorbis_comment* comments) {
  int shown = 0;
  int artist = -1;
  int title_index = -1;
  for (int i = 0; comments != nullptr && i < comments->comments; ++i) {
    const char* comment = comments->user_comments[i];
    if (IsPicture(comment)) continue;
    ++shown;
    if (IsArtist(comment)) artist = i;
    else if (IsTitle(comment)) title_index = i;
  }
  if (shown == 0) return false;
  if (artist >= 0 && title_index >= 0) {
    title.AppendUtf8(comments->user_comments[artist] + 7, CommentLength(comments, artist) - 7);
    title.AppendAnsi(" / ");
    title.AppendUtf8(comments->user_comments[title_index] + 6, CommentLength(comments, title_index) - 6);
    bool opened = false;
    for (int i = 0; i < comments->comments; ++i) {
      const char* comment = comments->user_comments[i];
      if (IsArtist(comment) || IsTitle(comment) || IsPicture(comment)) continue;
      title.AppendAnsi(opened ? " / " : " (");
      title.AppendUtf8(comment, CommentLength(comments, i));
      opened = true;
    }
    if (opened) title.AppendAnsi(")");
    return true;
  }
  bool first = true;
  for (int i = 0; i < comments->comments; ++i) {
    if (IsPicture(comments->user_comments[i])) continue;
    if (!first) title.AppendAnsi(" / ");
    title.AppendUtf8(comments->user_comments[i], CommentLength(comments, i));
    first = false;
  }
  return true;
}

void FormatAudioText(StreamReport* report, const vorbis_info* info) {
  snprintf(report->audio_text, sizeof report->audio_text, "%s %02.1fkhz",
           info->channels == 2 ? "stereo" : "mono", static_cast<double>(info->rate) * 0.001);
}

}  // namespace

void PublishStreamLocked(PluginInstance* instance, int32_t length_ms) noexcept {
  PlaybackState* state = StateOf(instance);
  OggVorbis_File* decoder = &state->decoder;
  const vorbis_info* info = ov_info(decoder, -1);
  // Built aside and copied in: GetInfo waits for the copy only.
  StreamReport next{};
  next.has_stream = 1;
  next.stereo = info->channels == 2 ? 1 : 0;
  next.length_ms = length_ms;
  next.average_kbps = KbpsOf(ov_bitrate(decoder, -1));
  next.current_kbps = state->current_kbps;
  FormatAudioText(&next, info);
  TitleWriter title(next.title, sizeof next.title);
  bool tagged = FormatTitleLocked(title, ov_comment(decoder, -1));

  ReportLock hold(state);
  // The name is SetFileName's, which writes it under this lock.
  if (!tagged) title.AppendAnsi(state->name);
  state->report = next;
}

void PublishCurrentKbps(PlaybackState* state, int32_t kbps) noexcept {
  ReportLock hold(state);
  state->report.current_kbps = kbps;
}

void WithdrawStream(PlaybackState* state, const char* name) noexcept {
  ReportLock hold(state);
  if (name != nullptr) lstrcpynA(state->name, name, sizeof state->name);
  state->report.has_stream = 0;
}
