// Lets libvorbisfile read the compressed stream through the host's services.
//
// A stream that can seek is read through a buffer of a few blocks: each host
// read fills one block, the library's 2 KiB reads and its seeks and tells are
// served from them, and the host is asked to seek only when a read falls
// outside them. A stream that cannot seek is read as the library asks, so
// that a live stream's first block never waits for more data than the
// library needs. Either way the library sees the stream from its first Ogg
// byte: ID3v2 tags in front are stepped over.
#include <limits.h>
#include <string.h>

#include "playback/stream_adaptor.h"

#include "playback/id3v2_tag.h"
#include "playback/playback_state.h"

namespace {

constexpr int kSeekSet = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// The library's read result for a read error.
const size_t kReadError = static_cast<size_t>(-1);

StreamAdaptor* AdaptorOf(void* source) { return &StateOf(static_cast<PluginInstance*>(source))->adaptor; }

// One host read into dest; the delivered count, or -1 on failure (also for a
// count the host could not have delivered).
int HostRead(PluginInstance* instance, void* dest, int wanted) {
  int delivered = 0;
  if (!instance->StreamRead(dest, wanted, &delivered)) return -1;
  if (delivered < 0 || delivered > wanted) return -1;
  return delivered;
}

// ---------------------------------------------------------------- seekable

unsigned char* BlockData(StreamAdaptor* a, int block) {
  return a->buffer + static_cast<size_t>(block) * kAdaptorBlockBytes;
}

// The block holding the byte at offset, or -1.
int BlockHolding(const StreamAdaptor* a, int64_t offset) {
  for (int i = 0; i < kAdaptorBlocks; ++i) {
    if (offset >= a->block_start[i] && offset < a->block_start[i] + a->block_bytes[i]) return i;
  }
  return -1;
}

// An empty block, else the one least recently used.
int BlockToReuse(const StreamAdaptor* a) {
  int oldest = 0;
  for (int i = 0; i < kAdaptorBlocks; ++i) {
    if (a->block_bytes[i] == 0) return i;
    if (a->clock - a->block_used[i] > a->clock - a->block_used[oldest]) oldest = i;
  }
  return oldest;
}

// Fills a block from offset with one host read, seeking there first if the
// host stands elsewhere. The delivered count (0 at the end), or -1; the
// block in *block.
int RefillAt(PluginInstance* instance, StreamAdaptor* a, int64_t offset, int* block) {
  if (offset > INT_MAX) return -1;
  if (a->host_position != offset) {
    int landed = 0;
    if (!instance->StreamSeek(static_cast<int>(offset), kSeekSet, &landed)) {
      a->host_position = -1;
      return -1;
    }
    a->host_position = landed;
    if (landed != offset) return -1;
  }
  int i = *block = BlockToReuse(a);
  // The host writes into the block even when the read then fails.
  a->block_bytes[i] = 0;
  a->block_start[i] = offset;
  a->block_used[i] = ++a->clock;
  int delivered = HostRead(instance, BlockData(a, i), kAdaptorBlockBytes);
  if (delivered < 0) {
    a->host_position = -1;
    return -1;
  }
  a->block_bytes[i] = delivered;
  a->host_position = offset + delivered;
  return delivered;
}

size_t BufferedRead(PluginInstance* instance, StreamAdaptor* a, unsigned char* dest, size_t wanted) {
  if (wanted == 0) return 0;
  int block = BlockHolding(a, a->position);
  if (block < 0) {
    int delivered = RefillAt(instance, a, a->position, &block);
    if (delivered < 0) return kReadError;
    if (delivered == 0) return 0;
  }
  // What the block holds; the library asks again for the rest.
  a->block_used[block] = ++a->clock;
  size_t at = static_cast<size_t>(a->position - a->block_start[block]);
  size_t count = static_cast<size_t>(a->block_bytes[block]) - at;
  if (count > wanted) count = wanted;
  memcpy(dest, BlockData(a, block) + at, count);
  a->position += static_cast<int64_t>(count);
  return count;
}

// Seeks from the start or the current position only move the adaptor's own
// position; the host is asked when a read needs data from there.
int BufferedSeek(PluginInstance* instance, StreamAdaptor* a, ogg_int64_t offset, int origin) {
  int64_t target;
  if (origin == kSeekSet || origin == kSeekCurrent) {
    target = (origin == kSeekSet ? a->base : a->position) + offset;
  } else {
    // The end, or an origin the host may know: only the host can say where.
    int landed = 0;
    if (!instance->StreamSeek(static_cast<int>(offset), origin, &landed)) {
      a->host_position = -1;
      return -1;
    }
    a->host_position = landed;
    target = landed;
  }
  // Before the first Ogg byte, or past what the host's positions can say.
  if (target < a->base || target > INT_MAX) return -1;
  a->position = target;
  return static_cast<int>(target - a->base);
}

// The count bytes from offset, in one block, or null when the stream ends
// or fails first. Only the look for a tag asks this: it reads on after a
// short read, where the library would.
const unsigned char* BytesAt(PluginInstance* instance, StreamAdaptor* a, int64_t offset, int count) {
  int i = BlockHolding(a, offset);
  if (i >= 0 && a->block_start[i] + a->block_bytes[i] - offset >= count) {
    return BlockData(a, i) + (offset - a->block_start[i]);
  }
  if (RefillAt(instance, a, offset, &i) <= 0) return nullptr;
  while (a->block_bytes[i] < count) {
    int delivered = HostRead(instance, BlockData(a, i) + a->block_bytes[i], kAdaptorBlockBytes - a->block_bytes[i]);
    if (delivered < 0) a->host_position = -1;
    if (delivered <= 0) return nullptr;
    a->block_bytes[i] += delivered;
    a->host_position += delivered;
  }
  return BlockData(a, i);
}

// Steps over ID3v2 tags at offset; the offset of the first byte after them.
// A header whose size runs past the end of the stream is no tag. A read
// error leaves the rest to the library, which then meets the error itself.
int64_t SkipTagsSeekable(PluginInstance* instance, StreamAdaptor* a, int64_t offset) {
  int64_t end = -1;
  while (const unsigned char* header = BytesAt(instance, a, offset, kId3v2HeaderBytes)) {
    int64_t tag = Id3v2TagBytes(header);
    if (tag == 0) break;
    if (end < 0) {
      int landed = 0;
      if (!instance->StreamSeek(0, kSeekEnd, &landed)) {
        a->host_position = -1;
        break;
      }
      a->host_position = end = landed;
    }
    if (offset + tag > end) break;
    offset += tag;
  }
  return offset;
}

// ---------------------------------------------------------------- cannot seek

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

// Reads ID3v2 tags at the start and drops them. What was read of anything
// else stays in the buffer for the library: a header that is no tag, and a
// tag the stream ends (or fails) inside, as far as the buffer holds it.
void SkipTagsStreaming(PluginInstance* instance, StreamAdaptor* a) {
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

size_t StreamingRead(PluginInstance* instance, StreamAdaptor* a, void* dest, size_t wanted) {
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
    a->host_position = start;
    a->base = a->position = SkipTagsSeekable(instance, a, start);
  } else {
    SkipTagsStreaming(instance, a);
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
  if (a->seekable) return BufferedRead(instance, a, static_cast<unsigned char*>(dest), wanted);
  return StreamingRead(instance, a, dest, wanted);
}

int AdaptorSeek(void* source, ogg_int64_t offset, int origin) noexcept {
  // The host takes a signed 32-bit offset; cutting a larger one would land
  // somewhere else without anyone noticing.
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  StreamAdaptor* a = AdaptorOf(source);
  // The library must get -1 from a stream that cannot seek.
  if (!a->seekable) return -1;
  return BufferedSeek(static_cast<PluginInstance*>(source), a, offset, origin);
}

int AdaptorClose(void*) noexcept { return 0; }  // the host owns the stream

long AdaptorTell(void* source) noexcept {
  StreamAdaptor* a = AdaptorOf(source);
  if (!a->seekable) return -1;
  return static_cast<long>(a->position - a->base);
}
