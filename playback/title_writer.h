// Builds the display title inside its fixed field.
#pragma once

#include <stddef.h>

// Appends ANSI text to a NUL-terminated field and never writes past it: text
// that does not fit is cut at a character boundary and later appends are
// dropped.
class TitleWriter {
 public:
  TitleWriter(char* field, size_t size) : field_(field), size_(size) { field_[0] = '\0'; }

  void AppendAnsi(const char* text, size_t bytes);
  void AppendAnsi(const char* text);
  // Vorbis comments are UTF-8; the host shows ANSI text. Invalid UTF-8 is
  // kept byte for byte.
  void AppendUtf8(const char* text, size_t bytes);

 private:
  size_t Room() const { return size_ - 1 - used_; }

  char* field_;
  size_t size_;
  size_t used_ = 0;
  bool full_ = false;
};
