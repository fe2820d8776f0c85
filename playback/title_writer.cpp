// The display title in its fixed field: ANSI text cut only at a character
// boundary, and the comments' UTF-8 turned into the host's ANSI code page.
#include "playback/title_writer.h"

#include <string.h>

#include "platform/win32_api.h"

void TitleWriter::AppendAnsi(const char* text, size_t bytes) {
  if (full_) return;
  size_t take = 0;
  while (take < bytes) {
    size_t step = (IsDBCSLeadByte(static_cast<unsigned char>(text[take])) && take + 1 < bytes) ? 2 : 1;
    if (take + step > Room()) {
      full_ = true;
      break;
    }
    take += step;
  }
  memcpy(field_ + used_, text, take);
  used_ += take;
  field_[used_] = '\0';
}

void TitleWriter::AppendAnsi(const char* text) { AppendAnsi(text, strlen(text)); }

void TitleWriter::AppendUtf8(const char* text, size_t bytes) {
  if (full_ || bytes == 0) return;
  if (bytes > 0x7FFFFFFF ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(bytes), nullptr, 0) == 0) {
    AppendAnsi(text, bytes);
    return;
  }
  // Every ANSI character needs at least one UTF-8 byte of input and at most
  // four, so a prefix of four bytes per free byte of the field is enough.
  enum { kPrefixBytes = 4096 };
  size_t prefix = bytes;
  if (prefix > kPrefixBytes) {
    prefix = kPrefixBytes;
    while (prefix > 0 && (static_cast<unsigned char>(text[prefix]) & 0xC0) == 0x80) --prefix;
  }
  WCHAR wide[kPrefixBytes];
  int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(prefix), wide, kPrefixBytes);
  char ansi[2 * kPrefixBytes];
  int ansi_bytes = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, sizeof ansi, nullptr, nullptr);
  AppendAnsi(ansi, static_cast<size_t>(ansi_bytes));
}
