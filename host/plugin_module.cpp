/*
 * Fills four function pointers either from a module file's exports by name or from functions
 * handed in directly, so that callers use both kinds alike.
 */
#include "host/plugin_module.h"

#include <stdlib.h>

#include "platform/module_loader.h"

void PluginModule::Unload::operator()(LoadedModule* module) const { UnloadPluginModule(module); }

bool PluginModule::Load(const char* path) {
  // The new file is loaded before reset unloads the one held until now.
  module_.reset(LoadPluginModule(path));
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
  // Stops at the first missing name; the pointers found before it stay set, and the file stays
  // loaded.
  for (const Export& e : exports) {
    *e.slot = FindModuleSymbol(module_.get(), e.name);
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

const char* ModulePathOr(const char* built_here) {
  const char* path = getenv("PLUGIN_MODULE");
  // An empty variable counts as unset.
  return (path != nullptr && *path != '\0') ? path : built_here;
}
