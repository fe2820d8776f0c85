/*
 * Takes one plug-in instance through its life: Start, then Open, then Close and Shutdown. The
 * flags initialised_ and open_ are set only after the matching call succeeded, so teardown skips
 * whatever was never set up and can be repeated.
 */
#include "tools/session.h"

#include <utility>

#include "tools/exit_codes.h"

Session::Session(PluginModule& module, HostServices& host) : module_(module), host_(host) {
  host_.Bind(&instance_);
}

Session::~Session() {
  // The stream has to be closed while the plug-in is still initialised.
  Close();
  Shutdown();
}

int Session::Start() {
  if (module_.Query() == nullptr) {
    Complain("the plug-in's Query returned no descriptor");
    return kExitBadModule;
  }
  // Only exactly 1 counts as success; after any other value Shutdown is not called on the module.
  if (module_.Initialise(&instance_) != 1) {
    Complain("the plug-in's Initialise failed");
    return kExitBadModule;
  }
  initialised_ = true;
  return kExitOk;
}

int Session::Open(const std::string& name, std::vector<unsigned char> bytes, bool seekable,
                  bool has_seek, unsigned int seek_ms) {
  HostStreamOptions options;
  options.seekable = seekable;
  host_.SetStream(std::move(bytes), options);
  instance_.SetFileName(&instance_, name.c_str());
  // A request made before Open is applied before the first block is decoded.
  if (has_seek) instance_.Seek(&instance_, seek_ms);
  if (instance_.Open(&instance_) == 0) {
    Complain("%s: the plug-in refuses the stream (not Ogg Vorbis?)", name.c_str());
    return kExitRefused;
  }
  open_ = true;
  return kExitOk;
}

void Session::Close() {
  if (!open_) return;
  open_ = false;
  instance_.Close(&instance_);
}

void Session::Shutdown() {
  if (!initialised_) return;
  initialised_ = false;
  module_.Shutdown(&instance_);
}
