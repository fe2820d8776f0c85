#include "platform/keys.h"

#include <conio.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// The console hands over keys unechoed through _getch. Ctrl-C stays with the
// console's control handler, as it is for every other program.
KeyInput::KeyInput() { active_ = _isatty(_fileno(stdin)) != 0; }

KeyInput::~KeyInput() = default;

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
    case 'q': case 'Q': return Key::kQuit;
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
