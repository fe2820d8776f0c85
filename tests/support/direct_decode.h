// The reference decode: libvorbisfile driven directly over memory, as a
// bare player loop would, skipping holes in the data.
#pragma once

#include <vector>

struct DirectDecode {
  bool opened = false;
  std::vector<unsigned char> pcm;
  double total_seconds = 0;  // whole stream, seekable only
  std::vector<double> link_seconds;
  std::vector<long> link_rates;
  std::vector<int> link_channels;
  long bitrate = 0;          // ov_bitrate(-1) right after opening
};

DirectDecode DecodeDirectly(const std::vector<unsigned char>& bytes, bool seekable);
