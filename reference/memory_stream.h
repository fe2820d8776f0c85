// A byte vector as a libvorbisfile stream, for decoding without the plug-in
// (the reference decode and the benchmark's bare loop), counting its calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <vorbis/vorbisfile.h>

struct MemoryStream {
  const std::vector<unsigned char>* bytes = nullptr;
  size_t position = 0;
  bool seekable = true;  // false: seek and tell fail, as for a network stream
  int64_t reads = 0;
  int64_t seeks = 0;
  int64_t tells = 0;
};

extern const ov_callbacks kMemoryCallbacks;
