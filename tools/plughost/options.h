// The command line of plughost.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Options {
  bool has_file = false;      // false: the bundled demo
  std::string file;           // UTF-8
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

// The arguments after the program's name, in UTF-8. False with *error set
// when they make no sense.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

extern const char kUsageText[];
