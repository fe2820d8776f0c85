// Lets the library read a stream that cannot seek, as it asks, so that a
// live stream's first block never waits for more data than the library
// needs. Only the ID3v2 tags at the start are read ahead, to be dropped.
#include "playback/forward_stream.h"

#include <string.h>

#include "playback/host_stream.h"
#include "playback/id3v2_tag.h"

namespace {

// Reads until count bytes have arrived, the stream ends or a read fails; the
// bytes delivered.
int ReadFully(PluginInstance* instance, unsigned char* dest, int count) {
  int got = 0;
  while (got < count) {
    int delivered = HostRead(instance, dest + got, count - got);
    if (delivered <= 0) break;
    got += delivered;
  }
  return got;
}

}  // namespace

// Reads ID3v2 tags at the start and drops them. What was read of anything
// else stays in the buffer for the library: a header that is no tag, and a
// tag the stream ends (or fails) inside, as far as the buffer holds it.
void BeginForwardStream(PluginInstance* instance, StreamAdaptor* a) noexcept {
  for (;;) {
    int got = ReadFully(instance, a->buffer, kId3v2HeaderBytes);
    a->replay_start = 0;
    a->replay_end = got;
    if (got < kId3v2HeaderBytes) return;
    int64_t left = Id3v2TagBytes(a->buffer);
    if (left == 0) return;
    left -= kId3v2HeaderBytes;
    // The tag is kept from its header on while it fits, in case the stream
    // ends inside it; past that its bytes are dropped as they come.
    bool kept = true;
    while (left > 0) {
      kept = kept && a->replay_end < kAdaptorBufferBytes;
      unsigned char* dest = kept ? a->buffer + a->replay_end : a->buffer;
      int32_t room = kept ? kAdaptorBufferBytes - a->replay_end : kAdaptorBufferBytes;
      int delivered = HostRead(instance, dest, left < room ? static_cast<int>(left) : room);
      if (delivered <= 0) {
        if (!kept) a->replay_end = 0;
        return;
      }
      if (kept) a->replay_end += delivered;
      left -= delivered;
    }
  }
}

size_t ForwardStreamRead(PluginInstance* instance, StreamAdaptor* a, void* dest, size_t wanted) noexcept {
  if (a->replay_start < a->replay_end) {
    size_t count = static_cast<size_t>(a->replay_end - a->replay_start);
    if (count > wanted) count = wanted;
    memcpy(dest, a->buffer + a->replay_start, count);
    a->replay_start += static_cast<int32_t>(count);
    return count;
  }
  int delivered = HostRead(instance, dest, static_cast<int>(wanted));
  return delivered < 0 ? kReadError : static_cast<size_t>(delivered);
}
