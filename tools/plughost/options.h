// The command line of plughost.
#pragma once

#include <stdint.h>

#include <string>

struct Options {
  std::string file;           // empty: the bundled demo
  std::string output;         // -o; "-" is stdout; empty: no WAV
  std::string module;         // --module; empty: the default module
  bool has_seek = false;
  uint32_t seek_ms = 0;
  bool stream = false;        // the host stream refuses seeking
  bool realtime = false;      // the output plays in real time, with live keys
  bool info = false;
  bool about = false;
  bool quiet = false;
  bool help = false;
};

// False with *error set when the arguments make no sense.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

extern const char kUsageText[];
