// The adaptor for a stream that cannot seek: read forward only, as the
// library asks, after the ID3v2 tags at its start.
#pragma once

#include <stddef.h>

#include "playback/stream_adaptor.h"

// At Open: reads the tags at the start and keeps whatever else it read for
// the library's first reads.
void BeginForwardStream(PluginInstance* instance, StreamAdaptor* a) noexcept;
// The library's read on this stream, with its results.
size_t ForwardStreamRead(PluginInstance* instance, StreamAdaptor* a, void* dest, size_t wanted) noexcept;
