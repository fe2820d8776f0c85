#include "platform/module_loader.h"

#include <stdio.h>
#include <windows.h>

LoadedModule* LoadPluginModule(const char* path) {
  return reinterpret_cast<LoadedModule*>(LoadLibraryA(path));
}

void* FindModuleSymbol(LoadedModule* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void UnloadPluginModule(LoadedModule* module) {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

const char* ModuleLoadError() {
  static char text[64];
  snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(GetLastError()));
  return text;
}
