#include "platform/keys.h"

#include <conio.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// The console hands over keys unechoed through _getch; Ctrl-C is taken from
// the system's handler so that it arrives as a key.
KeyInput::KeyInput() {
  if (_isatty(_fileno(stdin)) == 0) return;
  active_ = SetConsoleCtrlHandler(nullptr, TRUE) != 0;
}

KeyInput::~KeyInput() {
  if (active_) SetConsoleCtrlHandler(nullptr, FALSE);
}

Key KeyInput::Read(unsigned timeout_ms) {
  if (!active_) return Key::kNone;
  DWORD started = GetTickCount();
  while (_kbhit() == 0) {
    if (GetTickCount() - started >= timeout_ms) return Key::kNone;
    Sleep(10);
  }
  int key = _getch();
  switch (key) {
    case ' ': return Key::kSpace;
    case 'q': case 'Q': case 3: return Key::kQuit;  // 3: Ctrl-C
    case 0: case 0xE0:
      // An arrow key: a prefix, then its scan code.
      switch (_getch()) {
        case 77: return Key::kRight;
        case 75: return Key::kLeft;
        default: return Key::kOther;
      }
    default: return Key::kOther;
  }
}
