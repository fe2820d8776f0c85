// One plug-in instance driven through the calls the player makes, in its
// order: Initialise, SetFileName, (Seek,) Open, the wait for OutputClose,
// Close, and at the end Shutdown.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/host_services.h"
#include "host/plugin_module.h"

class Session {
 private:
  std::unique_ptr<HostServices> own_host_;  // first: `host` may refer to it

 public:
  // With host services of its own.
  explicit Session(PluginModule& module);
  // With the given host services, which must outlive the session.
  Session(PluginModule& module, HostServices& services);
  // Shutdown, if Initialise succeeded and Shutdown has not run since.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // True when Initialise returned 1.
  bool Initialise();
  // SetFileName, the Seek if any (applied before the first block), and Open
  // over the stream the host holds; the result of Open.
  int Open(const char* name = "stream.ogg", std::optional<unsigned int> seek_ms = std::nullopt);
  // The same over these bytes, which the host's stream is set to first.
  int Open(std::vector<unsigned char> bytes, HostStreamOptions options = {}, const char* name = "stream.ogg",
           std::optional<unsigned int> seek_ms = std::nullopt);
  // True once OutputClose has come (since the host's last ResetRecords).
  bool WaitForEnd(DWORD timeout_ms) { return host.WaitForClose(timeout_ms); }
  // Close's result; every call goes to the plug-in, a second one too.
  int Close();

  // What one playback came to.
  struct Playback {
    int opened = 0;      // Open's result
    bool ended = false;  // OutputClose came within the time-out
    int closed = -1;     // Close's result; -1: not called, Open having failed
  };
  // One whole playback of the stream the host holds, as a player makes it:
  // Open as above, and after a successful Open the wait for OutputClose and
  // Close. The host acts during playback from its services' observers.
  Playback Play(DWORD timeout_ms, const char* name = "stream.ogg",
                std::optional<unsigned int> seek_ms = std::nullopt);
  // The same over these bytes, which the host's stream is set to first.
  Playback Play(std::vector<unsigned char> bytes, HostStreamOptions options, DWORD timeout_ms,
                const char* name = "stream.ogg", std::optional<unsigned int> seek_ms = std::nullopt);
  // Shutdown's result; 0 without a call when the instance is not initialised.
  int Shutdown();

  PluginModule& module;
  // The services are bound to the instance's host slots when the session is
  // made; a program may replace a slot before Initialise.
  HostServices& host;
  PluginInstance instance{};

 private:
  bool initialised_ = false;
};
