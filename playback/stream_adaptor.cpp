// Lets libvorbisfile read the compressed stream through the host's services,
// by one of two adaptors chosen at Open: a stream that can seek is read
// through a block cache (block_cache.cpp), one that cannot is read forward as
// the library asks (forward_stream.cpp). Either way the library sees the
// stream from its first Ogg byte: ID3v2 tags in front are stepped over.
#include <limits.h>

#include "playback/stream_adaptor.h"

#include "playback/block_cache.h"
#include "playback/forward_stream.h"
#include "playback/host_stream.h"
#include "playback/playback_state.h"

namespace {

StreamAdaptor* AdaptorOf(void* source) { return &StateOf(static_cast<PluginInstance*>(source))->adaptor; }

}  // namespace

bool BeginStreamAdaptor(PluginInstance* instance) noexcept {
  StreamAdaptor* a = &StateOf(instance)->adaptor;
  *a = StreamAdaptor{};
  a->host_position = -1;
  a->buffer = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, kAdaptorBufferBytes));
  if (a->buffer == nullptr) return false;
  int start = 0;
  // The library's own seek test, answered once for the whole playback.
  a->seekable = instance->StreamSeek(0, kSeekCurrent, &start) && start >= 0 ? 1 : 0;
  if (a->seekable) {
    BeginBlockCache(instance, a, start);
  } else {
    BeginForwardStream(instance, a);
  }
  return true;
}

void EndStreamAdaptor(PluginInstance* instance) noexcept {
  StreamAdaptor* a = &StateOf(instance)->adaptor;
  if (a->buffer != nullptr) GlobalFree(a->buffer);
  *a = StreamAdaptor{};
}

size_t AdaptorRead(void* dest, size_t size, size_t count, void* source) noexcept {
  PluginInstance* instance = static_cast<PluginInstance*>(source);
  StreamAdaptor* a = AdaptorOf(source);
  size_t wanted = size * count;
  if (size != 0 && wanted / size != count) wanted = INT_MAX;
  if (wanted > INT_MAX) wanted = INT_MAX;
  if (a->seekable) return BlockCacheRead(instance, a, static_cast<unsigned char*>(dest), wanted);
  return ForwardStreamRead(instance, a, dest, wanted);
}

int AdaptorSeek(void* source, ogg_int64_t offset, int origin) noexcept {
  // The host takes a signed 32-bit offset; cutting a larger one would land
  // somewhere else without anyone noticing.
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  StreamAdaptor* a = AdaptorOf(source);
  // The library must get -1 from a stream that cannot seek.
  if (!a->seekable) return -1;
  return BlockCacheSeek(static_cast<PluginInstance*>(source), a, offset, origin);
}

int AdaptorClose(void*) noexcept { return 0; }  // the host owns the stream

long AdaptorTell(void* source) noexcept {
  StreamAdaptor* a = AdaptorOf(source);
  if (!a->seekable) return -1;
  return static_cast<long>(a->position - a->base);
}
