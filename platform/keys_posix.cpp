/*
 * Switches the terminal on stdin to byte-by-byte input and turns the bytes into keys. The
 * constructor keeps the old settings in saved_, Read waits with poll, and the destructor puts the
 * settings back. active_ links the three: it is true only once the new settings are applied, and
 * without it the other two do nothing.
 */
#include "platform/keys.h"

#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static_assert(sizeof(termios) <= 128, "KeyInput keeps the terminal settings in place");

namespace {

// One byte from stdin within timeout_ms (-1 forever); -1 when none came.
int ReadByte(int timeout_ms) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, timeout_ms) <= 0) return -1;
  unsigned char byte;
  return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

}  // namespace

KeyInput::KeyInput() {
  if (isatty(STDIN_FILENO) == 0) return;
  termios before;
  if (tcgetattr(STDIN_FILENO, &before) != 0) return;
  memcpy(saved_, &before, sizeof before);
  termios raw = before;
  // Without ICANON bytes come before Enter is pressed; without ISIG Ctrl-C arrives as byte 3.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

KeyInput::~KeyInput() {
  if (!active_) return;
  termios before;
  memcpy(&before, saved_, sizeof before);
  tcsetattr(STDIN_FILENO, TCSANOW, &before);
}

Key KeyInput::Read(unsigned timeout_ms) {
  if (!active_) return Key::kNone;
  int byte = ReadByte(static_cast<int>(timeout_ms));
  switch (byte) {
    case -1: return Key::kNone;
    case ' ': return Key::kSpace;
    case 'q': case 'Q': return Key::kQuit;
    case 3: return Key::kInterrupt;  // Ctrl-C
    // Esc alone sends the same first byte, so 20 ms without a second one settles it as kOther.
    case 0x1B:
      // An arrow key: ESC [ C or ESC [ D, sent together.
      if (ReadByte(20) != '[') return Key::kOther;
      switch (ReadByte(20)) {
        case 'C': return Key::kRight;
        case 'D': return Key::kLeft;
        default: return Key::kOther;
      }
    default: return Key::kOther;
  }
}
