// Lets the library read a stream that can seek through a buffer of a few
// blocks: each host read fills one block, the library's 2 KiB reads and its
// seeks and tells are served from them, and the host is asked to seek only
// when a read falls outside them.
#include "playback/block_cache.h"

#include <limits.h>
#include <string.h>

#include "playback/host_stream.h"
#include "playback/id3v2_tag.h"

namespace {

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

}  // namespace

void BeginBlockCache(PluginInstance* instance, StreamAdaptor* a, int64_t start) noexcept {
  a->host_position = start;
  a->base = a->position = SkipTagsSeekable(instance, a, start);
}

size_t BlockCacheRead(PluginInstance* instance, StreamAdaptor* a, unsigned char* dest, size_t wanted) noexcept {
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
int BlockCacheSeek(PluginInstance* instance, StreamAdaptor* a, ogg_int64_t offset, int origin) noexcept {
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
