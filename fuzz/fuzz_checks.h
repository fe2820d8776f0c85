// What the fuzz target checks beyond the host services' own checks
// (HostServices::check_calls): the plug-in's stream information, and the
// failure report every check ends in. A broken promise aborts, which
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include "plugin/host_interface.h"

// GetInfo with the record checked; returns its result. The texts live in
// the instance and every GetInfo rewrites them, so they are read only when
// no other thread may call GetInfo at the same time.
int CheckedGetInfo(PluginInstance* instance, bool read_texts = true);

// Prints the broken promise and aborts.
[[noreturn]] void FuzzFail(const char* what);
[[noreturn]] void FuzzFailf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void FuzzCheck(bool ok, const char* what) {
  if (!ok) FuzzFail(what);
}
