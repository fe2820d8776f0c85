/*
 * Writes text, measures the terminal and records Ctrl-C through POSIX calls. WriteText asks
 * LocaleIsUtf8 first: a UTF-8 locale gets the bytes untouched, another gets each code point from
 * NextCodePoint re-encoded by wcrtomb. That first question also sets the process's LC_CTYPE, on
 * which wcrtomb depends. Ctrl-C travels from the signal handler to Interrupted through one atomic
 * flag.
 */
#include "platform/console.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <atomic>

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

// POSIX streams never translate line endings.
void SetBinaryMode(FILE*) {}

int TerminalColumns(FILE* stream) {
  struct winsize size {};
  if (!IsTerminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

namespace {

// The locale's encoding, taken from the environment once.
bool LocaleIsUtf8() {
  static const bool utf8 = [] {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
  }();
  return utf8;
}

// One code point from UTF-8; 0xFFFD for a byte that starts none.
uint32_t NextCodePoint(const std::string& text, size_t* at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char lead = s[*at];
  // The lead byte's top bits give the number of continuation bytes, so 0xE2 gives 2; -1 marks a
  // byte that cannot lead.
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++*at;
    return lead;
  }
  // The last byte needed sits at *at + extra, so a sequence cut off by the end of the text counts
  // as bad.
  if (extra < 0 || *at + extra >= text.size()) {
    ++*at;
    return 0xFFFD;
  }
  uint32_t code = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((s[*at + i] & 0xC0) != 0x80) {
      ++*at;
      return 0xFFFD;
    }
    code = (code << 6) | (s[*at + i] & 0x3F);
  }
  *at += extra + 1;
  return code;
}

}  // namespace

void WriteText(FILE* stream, const std::string& utf8) {
  if (LocaleIsUtf8()) {
    fwrite(utf8.data(), 1, utf8.size(), stream);
    return;
  }
  std::string out;
  mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (size_t at = 0; at < utf8.size();) {
    uint32_t code = NextCodePoint(utf8, &at);
    size_t n = wcrtomb(bytes, static_cast<wchar_t>(code), &state);
    if (n == static_cast<size_t>(-1)) {
      out += '?';
      // A failed conversion leaves the state undefined, so it is reset before the next character.
      state = mbstate_t{};
    } else {
      out.append(bytes, n);
    }
  }
  fwrite(out.data(), 1, out.size(), stream);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted.store(true);
  // The next one ends the program.
  signal(SIGINT, SIG_DFL);
}

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }
