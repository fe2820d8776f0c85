// Single key presses from an interactive terminal, for a command-line tool's
// live controls.
#pragma once

enum class Key { kNone, kSpace, kLeft, kRight, kQuit, kInterrupt, kOther };

// While it lives, the terminal on stdin hands over each key at once and
// does not echo it. Where the terminal would otherwise turn Ctrl-C into a
// signal that leaves it in that state, Ctrl-C arrives as kInterrupt instead.
// Does nothing when stdin is not a terminal.
class KeyInput {
 public:
  KeyInput();
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  bool active() const { return active_; }
  // The next key, waiting at most timeout_ms; kNone when none came.
  Key Read(unsigned timeout_ms);

 private:
  bool active_ = false;
  unsigned char saved_[128];  // the terminal's settings before, where the system keeps them
};
