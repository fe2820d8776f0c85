// The host's stream services as both adaptors call them, and the results the
// library expects back.
#pragma once

#include <stddef.h>

#include "plugin/host_interface.h"

constexpr int kSeekSet = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// The library's read result for a read error.
constexpr size_t kReadError = static_cast<size_t>(-1);

// One host read into dest; the delivered count, or -1 on failure (also for a
// count the host could not have delivered).
inline int HostRead(PluginInstance* instance, void* dest, int wanted) {
  int delivered = 0;
  if (!instance->StreamRead(dest, wanted, &delivered)) return -1;
  if (delivered < 0 || delivered > wanted) return -1;
  return delivered;
}
