// The program's exit codes; each failure also prints one line naming its cause.
#pragma once

enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,         // the WAV output cannot be written, or --info gets no report
  kExitUsage = 2,
  kExitUnreadableFile = 3,
  kExitBadModule = 4,       // not loadable, lacks an export, or fails Query, Initialise or its page
  kExitRefused = 5,         // Open returned 0: not an Ogg Vorbis stream
  kExitTimeout = 6,         // the plug-in stopped making progress
};

// Prints "plughost: <message>" as one line on stderr.
void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
