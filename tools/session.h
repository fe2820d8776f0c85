// One plug-in instance driven through the calls the player makes, in its
// order: Query, Initialise, SetFileName, (Seek,) Open ... Close, Shutdown.
#pragma once

#include <string>
#include <vector>

#include "tests/host/host_services.h"
#include "tests/host/plugin_module.h"

class Session {
 public:
  // The host services must outlive the session; they are bound here.
  Session(PluginModule& module, HostServices& host);
  ~Session();  // Shutdown, if Initialise succeeded
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Query and Initialise; an exit code, with the message printed.
  int Start();
  // SetFileName, the optional Seek, and Open over the file's bytes.
  int Open(const std::string& name, std::vector<unsigned char> bytes, bool seekable,
           bool has_seek, unsigned int seek_ms);
  void Close();
  void Shutdown();

  PluginInstance* instance() { return &instance_; }

 private:
  PluginModule& module_;
  HostServices& host_;
  PluginInstance instance_{};
  bool initialised_ = false;
  bool open_ = false;
};
