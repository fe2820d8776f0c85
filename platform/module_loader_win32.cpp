#include "platform/module_loader.h"

#include <stdio.h>
#include <windows.h>

#include <string>

// Paths are UTF-8, so that names outside the ANSI code page load too.
LoadedModule* LoadPluginModule(const char* path) {
  int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], n);
  return reinterpret_cast<LoadedModule*>(LoadLibraryW(wide.c_str()));
}

void* FindModuleSymbol(LoadedModule* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void UnloadPluginModule(LoadedModule* module) {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

// The system's own text for the error, in UTF-8, with its number.
const char* ModuleLoadError() {
  static char text[1024];
  DWORD error = GetLastError();
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  // The system's texts end in a full stop and a line break.
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                        message[length - 1] == L' ' || message[length - 1] == L'.')) {
    --length;
  }
  int used = 0;
  if (length > 0) {
    used = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text,
                               static_cast<int>(sizeof text) - 32, nullptr, nullptr);
  }
  if (message != nullptr) LocalFree(message);
  if (used > 0) {
    snprintf(text + used, sizeof text - used, " (Windows error %lu)", static_cast<unsigned long>(error));
  } else {
    snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(error));
  }
  return text;
}
