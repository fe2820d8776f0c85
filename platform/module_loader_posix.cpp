/*
 * Maps the module calls onto dlopen and its companions, with the dlopen handle as the LoadedModule
 * pointer.
 */
#include "platform/module_loader.h"

#include <dlfcn.h>

LoadedModule* LoadPluginModule(const char* path) {
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  return static_cast<LoadedModule*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

void* FindModuleSymbol(LoadedModule* module, const char* name) { return dlsym(module, name); }

void UnloadPluginModule(LoadedModule* module) {
  if (module != nullptr) dlclose(module);
}

const char* ModuleLoadError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}
