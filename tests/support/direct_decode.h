// The reference decode: libvorbisfile driven directly over memory, as a
// bare player loop would, skipping holes in the data.
#pragma once

#include <stddef.h>

#include <vector>

struct DirectDecode {
  bool opened = false;
  std::vector<unsigned char> pcm;
  double total_seconds = 0;  // whole stream, seekable only
  std::vector<double> link_seconds;
  std::vector<long> link_rates;
  std::vector<int> link_channels;
  long bitrate = 0;          // ov_bitrate(-1) right after opening
  // Per block that ov_read returned: its size, and ov_time_tell after it
  // (seekable only, and only where the library's sample offset is not
  // negative, below which ov_time_tell reads outside its tables; else -1).
  std::vector<long> block_bytes;
  std::vector<double> block_seconds;
};

// ov_time_seek(seconds) once after_blocks blocks have been read (0: before
// the first).
struct DirectSeek {
  size_t after_blocks;
  double seconds;
};

DirectDecode DecodeDirectly(const std::vector<unsigned char>& bytes, bool seekable,
                            std::vector<DirectSeek> seeks = {});
