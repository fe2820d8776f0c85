// The plug-in module as a host sees it: a loaded file with four exports.
#pragma once

#include <memory>
#include <string>

#include "plugin/host_interface.h"

struct LoadedModule;

// Unloads the file as the object goes; a module is not copied.
class PluginModule {
 public:
  // False with error() set when the file cannot be loaded or lacks an export.
  bool Load(const char* path);
  // A plug-in linked into the program itself (the fuzz target): its four
  // functions stand for the exports, with no file behind them.
  void Link(QueryFn query, InitialiseFn initialise, ShutdownFn shutdown, ConfigureFn configure);
  const std::string& error() const { return error_; }

  QueryFn Query = nullptr;
  InitialiseFn Initialise = nullptr;
  ShutdownFn Shutdown = nullptr;
  ConfigureFn Configure = nullptr;

 private:
  struct Unload {
    void operator()(LoadedModule* module) const;
  };
  std::unique_ptr<LoadedModule, Unload> module_;
  std::string error_;
};

// The module a program built here loads when told none: $PLUGIN_MODULE when
// set, else built_here, the path its build gave it.
const char* ModulePathOr(const char* built_here);
