/*
 * Serves libvorbisfile's read, seek and tell calls from a byte vector, counting each call, refused
 * ones included. Reads and seeks move one position that stays between 0 and the vector's size,
 * which keeps the subtraction in MemoryRead from wrapping.
 */
#include "reference/memory_stream.h"

#include <string.h>

namespace {

size_t MemoryRead(void* dest, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  ++s->reads;
  size_t left = s->bytes->size() - s->position;
  size_t n = size * count < left ? size * count : left;
  if (n > 0) memcpy(dest, s->bytes->data() + s->position, n);  // an empty vector may have no data
  s->position += n;
  return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int origin) {
  auto* s = static_cast<MemoryStream*>(source);
  ++s->seeks;
  if (!s->seekable) return -1;
  ogg_int64_t base = origin == 0   ? 0
                     : origin == 1 ? static_cast<ogg_int64_t>(s->position)
                                   : static_cast<ogg_int64_t>(s->bytes->size());
  ogg_int64_t target = base + offset;
  // The end itself is a valid target, where the next read returns 0.
  if (target < 0 || target > static_cast<ogg_int64_t>(s->bytes->size())) return -1;
  s->position = static_cast<size_t>(target);
  return 0;
}

long MemoryTell(void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  ++s->tells;
  return s->seekable ? static_cast<long>(s->position) : -1;
}

}  // namespace

// No close callback: the vector stays with its owner.
const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
