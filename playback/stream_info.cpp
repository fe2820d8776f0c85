// GetInfo: the title, format text and audio text the host shows.
#include <stdio.h>
#include <string.h>

#include "playback/operations.h"
#include "playback/playback_state.h"
#include "playback/state_lock.h"
#include "playback/title_writer.h"

namespace {

const char kFormatName[] = "OggVorbis";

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
// all comments joined in stored order; without any, the stream's name.
// Pictures count as no comment at all.
void FormatTitle(PlaybackState* state, const vorbis_comment* comments) {
  TitleWriter title(state->title_text, sizeof state->title_text);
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
  if (shown == 0) {
    title.AppendAnsi(state->name);
    return;
  }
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
    return;
  }
  bool first = true;
  for (int i = 0; i < comments->comments; ++i) {
    if (IsPicture(comments->user_comments[i])) continue;
    if (!first) title.AppendAnsi(" / ");
    title.AppendUtf8(comments->user_comments[i], CommentLength(comments, i));
    first = false;
  }
}

void FormatAudioText(PlaybackState* state, const vorbis_info* info) {
  snprintf(state->audio_text, sizeof state->audio_text, "%s %02.1fkhz",
           info->channels == 2 ? "stereo" : "mono", static_cast<double>(info->rate) * 0.001);
}

void FormatBitrateTextLocked(PlaybackState* state) {
  if (LoadAtomic(state->average_bitrate_mode) != 0) {
    long bits = ov_bitrate(&state->decoder, -1);
    long kbps = bits > 0 ? bits / 1024 : 0;
    if (kbps < 1) {
      StoreAtomic<uint8_t>(state->average_bitrate_mode, 0);
      wsprintfA(state->format_text, "%s --kbps", kFormatName);
    } else {
      wsprintfA(state->format_text, "%s %dkbps", kFormatName, static_cast<int>(kbps));
    }
    return;
  }
  wsprintfA(state->format_text, "%s %dkbps", kFormatName,
            static_cast<int>(LoadAtomic(state->current_kbps)));
}

}  // namespace

PLUGIN_REALIGN int PLUGIN_CALL GetInfo(PluginInstance* instance, StreamInfo* record) noexcept {
  PlaybackState* state = StateOf(instance);
  if (LoadAtomic(state->info) == nullptr) return 0;

  // Under the lock: a chained stream that cannot seek replaces the comments
  // and the stream information inside the decoding thread's ov_read.
  HostCallLock lock(state);
  const vorbis_info* info = LoadAtomic(state->info);
  if (info == nullptr) return 0;
  FormatTitle(state, ov_comment(&state->decoder, -1));
  FormatAudioText(state, info);
  FormatBitrateTextLocked(state);
  record->zero = 0;
  record->title = state->title_text;
  record->stereo = info->channels == 2 ? 1 : 0;
  record->audio_text = state->audio_text;
  record->format_text = state->format_text;
  record->length_ms = LoadAtomic(state->length_ms);
  return 1;
}
