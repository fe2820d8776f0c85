/*
 * Connects the C streams to the Windows console and the wide command line. WriteText widens its
 * text, then hands it to the console directly or, for a file or pipe, sends it through fwrite in
 * the code page that RedirectedCodePage picks. The interrupt flag is set on the thread Windows
 * starts for a control event and may be read on another, so both sides use interlocked calls.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <shellapi.h>

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void SetBinaryMode(FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

namespace {

HANDLE HandleOf(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// GetConsoleMode succeeds only on a console handle, whereas _isatty also accepts other character
// devices such as NUL.
bool IsConsole(FILE* stream) {
  DWORD mode = 0;
  HANDLE handle = HandleOf(stream);
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::wstring Widen(const std::string& utf8) {
  // A zero length makes MultiByteToWideChar fail, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  return wide;
}

// Without a console (under Wine when the output is not a terminal) the
// environment's locale is the only word on what the reader expects.
bool EnvironmentSaysUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    // An empty variable counts as unset; the first one with a value decides, so LC_ALL=C wins over
    // LANG=en_US.UTF-8.
    if (value == nullptr || *value == '\0') continue;
    return strstr(value, "UTF-8") != nullptr || strstr(value, "utf8") != nullptr ||
           strstr(value, "UTF8") != nullptr || strstr(value, "utf-8") != nullptr;
  }
  return false;
}

UINT RedirectedCodePage() {
  UINT console = GetConsoleOutputCP();
  if (console != 0) return console;
  return EnvironmentSaysUtf8() ? CP_UTF8 : GetACP();
}

}  // namespace

int TerminalColumns(FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!IsConsole(stream) || !GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
  // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteText(FILE* stream, const std::string& utf8) {
  std::wstring wide = Widen(utf8);
  if (IsConsole(stream)) {
    // What the C library holds must go first.
    fflush(stream);
    DWORD written = 0;
    WriteConsoleW(HandleOf(stream), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  UINT code_page = RedirectedCodePage();
  if (code_page == CP_UTF8) {
    fwrite(utf8.data(), 1, utf8.size(), stream);
    return;
  }
  if (wide.empty()) return;
  int n = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              "?", nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), &bytes[0], n, "?",
                      nullptr);
  fwrite(bytes.data(), 1, bytes.size(), stream);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the two argument counts disagree, the list passed to main is used as given.
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) LocalFree(wide);
    return {argv, argv + argc};
  }
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the terminator: "ab" gives n = 3 and a string of 2.
    std::string arg(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &arg[0], n, nullptr, nullptr);
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

namespace {

volatile LONG interrupted = 0;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first one is ours; the next one goes to the default handler, which ends the program.
  if (InterlockedExchange(&interrupted, 1) != 0) return FALSE;
  return TRUE;
}

}  // namespace

void CatchInterrupt() { SetConsoleCtrlHandler(OnControl, TRUE); }

bool Interrupted() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }
