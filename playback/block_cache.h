// The adaptor for a stream that can seek: reads go through a few blocks of
// the adaptor's buffer, each filled by one host read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <ogg/os_types.h>

#include "playback/stream_adaptor.h"

// At Open, with the host's stream standing at start: steps over ID3v2 tags
// there and makes the first byte after them the library's offset 0.
void BeginBlockCache(PluginInstance* instance, StreamAdaptor* a, int64_t start) noexcept;
// The library's read and seek on this stream, with its results.
size_t BlockCacheRead(PluginInstance* instance, StreamAdaptor* a, unsigned char* dest, size_t wanted) noexcept;
int BlockCacheSeek(PluginInstance* instance, StreamAdaptor* a, ogg_int64_t offset, int origin) noexcept;
