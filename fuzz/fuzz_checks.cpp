/*
 * Calls the plug-in's GetInfo on a record filled with a known pattern and aborts at the first
 * check that fails. CheckedGetInfo judges the return value and the reserved slot first, then, only
 * for a result of 1, goes on to the flag, the length and the text pointers. A failed check ends in
 * FuzzFail, which prints one line and does not return.
 */
#include "fuzz/fuzz_checks.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "playback/playback_state.h"

namespace {

constexpr intptr_t kUntouched = 0x5A5A5A5;

// strnlen stops at the field's size, so a text without a terminator gives exactly that size: 1024
// for a title, which fails the test for less than 1024.
size_t BoundedLength(const char* text, size_t field) { return strnlen(text, field); }

}  // namespace

void FuzzFail(const char* what) {
  fprintf(stderr, "fuzz target: %s\n", what);
  abort();
}

void FuzzFailf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FuzzFail(text);
}

int CheckedGetInfo(PluginInstance* instance, bool read_texts) {
  StreamInfo record;
  memset(&record, 0xA5, sizeof record);  // an untouched length reads as negative
  record.reserved_20 = kUntouched;
  int result = instance->GetInfo(instance, &record);
  FuzzCheck(result == 0 || result == 1, "GetInfo returned neither 0 nor 1");
  FuzzCheck(record.reserved_20 == kUntouched, "GetInfo wrote the slot it must leave alone");
  if (result == 0) return 0;
  // The pattern left in a slot GetInfo forgot fails every check below.
  FuzzCheck(record.zero == 0, "GetInfo's first slot is not 0");
  FuzzCheck(record.stereo == 0 || record.stereo == 1, "GetInfo's stereo flag is not 0 or 1");
  FuzzCheck(record.length_ms >= 0, "GetInfo reported a negative length");
  PlaybackState* state = StateOf(instance);
  FuzzCheck(record.title == state->title_text && record.audio_text == state->audio_text &&
                record.format_text == state->format_text,
            "GetInfo's text pointers are not its own fields");
  if (!read_texts) return 1;
  // Each text must end inside its field; reading all of it lets ASan check it.
  FuzzCheck(BoundedLength(record.title, 1024) < 1024, "title longer than 1023 bytes (or unterminated)");
  FuzzCheck(BoundedLength(record.audio_text, 128) < 128, "audio text runs past its field");
  FuzzCheck(BoundedLength(record.format_text, 256) < 256, "format text runs past its field");
  return 1;
}
