/*
 * Passes a playback's calls to the plug-in in a player's order, with the stream set on the host
 * before Open. The overloads taking bytes only set that stream and hand over to the others. The
 * initialised_ flag keeps Shutdown from running without a successful Initialise, or twice after
 * one.
 */
#include "host/session.h"

#include <utility>

Session::Session(PluginModule& module_to_load)
    : own_host_(std::make_unique<HostServices>()), module(module_to_load), host(*own_host_) {
  host.Bind(&instance);
}

Session::Session(PluginModule& module_to_load, HostServices& services)
    : module(module_to_load), host(services) {
  host.Bind(&instance);
}

Session::~Session() { Shutdown(); }

bool Session::Initialise() {
  initialised_ = module.Initialise(&instance) == 1;
  return initialised_;
}

int Session::Open(const char* name, std::optional<unsigned int> seek_ms) {
  instance.SetFileName(&instance, name);
  if (seek_ms) instance.Seek(&instance, *seek_ms);
  return instance.Open(&instance);
}

int Session::Open(std::vector<unsigned char> bytes, HostStreamOptions options, const char* name,
                  std::optional<unsigned int> seek_ms) {
  host.SetStream(std::move(bytes), options);
  return Open(name, seek_ms);
}

int Session::Close() { return instance.Close(&instance); }

Session::Playback Session::Play(DWORD timeout_ms, const char* name, std::optional<unsigned int> seek_ms) {
  Playback playback;
  playback.opened = Open(name, seek_ms);
  if (playback.opened == 0) return playback;
  // A time-out does not skip Close. The host's records are not reset here, so a caller playing
  // again must call ResetRecords first, or the earlier OutputClose ends this wait.
  playback.ended = WaitForEnd(timeout_ms);
  playback.closed = Close();
  return playback;
}

Session::Playback Session::Play(std::vector<unsigned char> bytes, HostStreamOptions options, DWORD timeout_ms,
                                const char* name, std::optional<unsigned int> seek_ms) {
  host.SetStream(std::move(bytes), options);
  return Play(timeout_ms, name, seek_ms);
}

int Session::Shutdown() {
  if (!initialised_) return 0;
  // Cleared first, so the destructor does not repeat an explicit Shutdown.
  initialised_ = false;
  return module.Shutdown(&instance);
}
