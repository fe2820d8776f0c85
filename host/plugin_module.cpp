#include "host/plugin_module.h"

#include <stdio.h>
#include <stdlib.h>

#include "platform/module_loader.h"

#ifndef PLUGIN_MODULE_PATH
#error "the build defines PLUGIN_MODULE_PATH"
#endif

PluginModule::~PluginModule() { UnloadPluginModule(module_); }

bool PluginModule::Load(const char* path) {
  module_ = LoadPluginModule(path);
  if (module_ == nullptr) {
    error_ = std::string("cannot load ") + path + ": " + ModuleLoadError();
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  } exports[] = {
      {"Query", reinterpret_cast<void**>(&Query)},
      {"Initialise", reinterpret_cast<void**>(&Initialise)},
      {"Shutdown", reinterpret_cast<void**>(&Shutdown)},
      {"Configure", reinterpret_cast<void**>(&Configure)},
  };
  for (const Export& e : exports) {
    *e.slot = FindModuleSymbol(module_, e.name);
    if (*e.slot == nullptr) {
      error_ = std::string(path) + " does not export " + e.name;
      return false;
    }
  }
  return true;
}

void PluginModule::Link(QueryFn query, InitialiseFn initialise, ShutdownFn shutdown,
                        ConfigureFn configure) {
  Query = query;
  Initialise = initialise;
  Shutdown = shutdown;
  Configure = configure;
}

const char* DefaultModulePath() {
  const char* path = getenv("PLUGIN_MODULE");
  return (path != nullptr && *path != '\0') ? path : PLUGIN_MODULE_PATH;
}

PluginModule& Plugin() {
  static PluginModule* module = [] {
    auto* m = new PluginModule;
    if (!m->Load(DefaultModulePath())) {
      fprintf(stderr, "%s\n", m->error().c_str());
      exit(2);
    }
    return m;
  }();
  return *module;
}
