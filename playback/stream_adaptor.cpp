// Lets libvorbisfile read the compressed stream through the host's services.
#include <limits.h>

#include "playback/playback_state.h"

namespace {

PluginInstance* InstanceOf(void* source) { return static_cast<PluginInstance*>(source); }

long CurrentPosition(PluginInstance* instance) {
  int position = 0;
  if (!instance->StreamSeek(0, 1, &position)) return -1;
  return position;
}

}  // namespace

size_t AdaptorRead(void* dest, size_t size, size_t count, void* source) noexcept {
  PluginInstance* instance = InstanceOf(source);
  size_t wanted = size * count;
  if (size != 0 && wanted / size != count) wanted = INT_MAX;
  if (wanted > INT_MAX) wanted = INT_MAX;
  int delivered = 0;
  if (!instance->StreamRead(dest, static_cast<int>(wanted), &delivered)) {
    return static_cast<size_t>(-1);  // the library reads this as a read error
  }
  if (delivered < 0 || static_cast<size_t>(delivered) > wanted) return static_cast<size_t>(-1);
  return static_cast<size_t>(delivered);
}

int AdaptorSeek(void* source, ogg_int64_t offset, int origin) noexcept {
  // The host takes a signed 32-bit offset; cutting a larger one would land
  // somewhere else without anyone noticing.
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  PluginInstance* instance = InstanceOf(source);
  int position = 0;
  if (!instance->StreamSeek(static_cast<int>(offset), origin, &position)) return -1;
  long now = CurrentPosition(instance);
  // The library only tells -1 from anything else; a position past INT_MAX
  // cannot come from a 32-bit host.
  return now < 0 ? -1 : static_cast<int>(now);
}

int AdaptorClose(void*) noexcept { return 0; }  // the host owns the stream

long AdaptorTell(void* source) noexcept { return CurrentPosition(InstanceOf(source)); }
