// A player-like host: a session whose output is a real-time ring
// (realtime_output.h), and UI threads that poll GetInfo and seek while it
// plays, as a player's window does.
#pragma once

#include <stdint.h>

#include <optional>
#include <vector>

#include "host/realtime_output.h"
#include "host/session.h"

class Player {
 public:
  explicit Player(PluginModule& module, RealtimeOutputOptions options = {});

  bool Initialise() { return session.Initialise(); }
  // A new playback: the output emptied, then the session's Open.
  int Open(std::vector<unsigned char> bytes, HostStreamOptions options = {}, const char* name = "stream.ogg",
           std::optional<unsigned int> seek_ms = std::nullopt);
  // What a player's Stop button does: the output lets go, then Close.
  int Stop();

  Session session;
  RealtimeOutput output;
};

struct UiThreadOptions {
  DWORD interval_ms = 100;  // between one poll and the next; 0: none
  int seek_every = 0;       // every n-th poll also seeks; 0: never
  unsigned int seek_range_ms = 1000;  // seeks go to [0, range)
  uint32_t seed = 1;
};

// A thread polling GetInfo (and seeking, if asked) until stopped, timing
// every call.
class UiThread {
 public:
  UiThread(PluginInstance* instance, UiThreadOptions options);
  ~UiThread() { Stop(); }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  void Stop();

  // Read after Stop.
  std::vector<double> info_seconds;  // each GetInfo's time in the call
  std::vector<double> seek_seconds;
  long infos_with_data = 0;          // GetInfo returned 1
  long unsound = 0;                  // results other than 0 and 1, or records no host could use

 private:
  static DWORD WINAPI Run(LPVOID self);
  void Poll();

  PluginInstance* instance_;
  UiThreadOptions options_;
  HANDLE stop_;
  HANDLE thread_;
};
