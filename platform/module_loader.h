// Loads a plug-in module and finds its exports, as a host does.
#pragma once

struct LoadedModule;

LoadedModule* LoadPluginModule(const char* path);
void* FindModuleSymbol(LoadedModule* module, const char* name);
void UnloadPluginModule(LoadedModule* module);
// The loader's last error as text, for messages.
const char* ModuleLoadError();
