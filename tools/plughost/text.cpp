/*
 * Converts strings between the ANSI code page and UTF-8 by way of UTF-16, and prints UTF-8 text
 * with a flush. A conversion that fails hands back its input unchanged.
 */
#include "tools/plughost/text.h"

#include <vector>

#include "platform/console.h"
#include "platform/win32_api.h"

namespace {

std::string Convert(const std::string& text, UINT from, UINT to) {
  if (text.empty()) return text;
  const int length = static_cast<int>(text.size());
  // This first call only measures; the second fills a buffer of that size. The explicit length
  // means no terminator is counted.
  int wide_length = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
  if (wide_length <= 0) return text;
  std::vector<WCHAR> wide(static_cast<size_t>(wide_length));
  MultiByteToWideChar(from, 0, text.data(), length, wide.data(), wide_length);
  // WideCharToMultiByte rejects a default character when the target is CP_UTF8, so null goes
  // there.
  const char* fallback = to == CP_UTF8 ? nullptr : "?";
  int bytes = WideCharToMultiByte(to, 0, wide.data(), wide_length, nullptr, 0, fallback, nullptr);
  if (bytes <= 0) return text;
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_length, &out[0], bytes, fallback, nullptr);
  return out;
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }

std::string Utf8ToAnsi(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }

void Print(FILE* stream, const std::string& utf8) {
  WriteText(stream, utf8);
  fflush(stream);
}
