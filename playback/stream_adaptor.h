// The stream adaptor's per-playback state: where the Ogg data begins in the
// host's stream and, for a stream that can seek, a read-through buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <ogg/os_types.h>

#include "plugin/host_interface.h"

// One GlobalAlloc buffer per playback, of blocks this large: a stream that
// can seek is read a block per host read, and the library's small reads and
// its seeks and tells are served from the blocks it has read lately. Several
// blocks, because the library, opening a chained file, bisects it link by
// link and comes back to nearly the same places for each link.
constexpr int32_t kAdaptorBlockBytes = 65536;
constexpr int kAdaptorBlocks = 8;
constexpr int32_t kAdaptorBufferBytes = kAdaptorBlockBytes * kAdaptorBlocks;

// Inside PlaybackState; written only by the thread that owns the decoder at
// the time (Open, then the decoding thread under the lock, then Close).
// Offsets are the host's, from the start of its stream.
struct StreamAdaptor {
  unsigned char* buffer;  // kAdaptorBufferBytes; null between playbacks
  int32_t seekable;       // StreamSeek(0, 1) worked at Open
  int64_t base;           // the first Ogg byte: the library's offset 0
  int64_t position;       // where the library reads next (seekable)
  int64_t host_position;  // where the host's stream stands; -1 unknown
  // Block i holds block_bytes[i] bytes of the stream from block_start[i]
  // (seekable); block_used[i] is the clock at its last use.
  int64_t block_start[kAdaptorBlocks];
  int32_t block_bytes[kAdaptorBlocks];
  uint32_t block_used[kAdaptorBlocks];
  uint32_t clock;
  // A stream that cannot seek: bytes read while looking for a tag that the
  // library has yet to get, buffer[replay_start..replay_end).
  int32_t replay_start;
  int32_t replay_end;
};

// Open calls this before ov_open_callbacks: tests whether the stream can
// seek, allocates the buffer and steps over ID3v2 tags at the start. False
// when the buffer cannot be allocated.
bool BeginStreamAdaptor(PluginInstance* instance) noexcept;
// Frees the buffer; Close calls it after ov_clear, and so does a failed Open.
void EndStreamAdaptor(PluginInstance* instance) noexcept;

// The callbacks handed to ov_open_callbacks; the data source is the instance.
// The library calls them inside Open on the host's thread, then on the
// decoding thread with the lock held; AdaptorClose from ov_clear as well.
size_t AdaptorRead(void* dest, size_t size, size_t count, void* instance) noexcept;
int AdaptorSeek(void* instance, ogg_int64_t offset, int origin) noexcept;
int AdaptorClose(void* instance) noexcept;
long AdaptorTell(void* instance) noexcept;
