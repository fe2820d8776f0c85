// Where a WAV file's channels play. The decoder hands its channels over in
// the Vorbis I order; a WAV file holds them in the order of the speaker bits
// of its channel mask, lowest bit first.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The most channels that have speaker positions in Vorbis I.
constexpr int kMaxPlacedChannels = 8;

struct WavChannelLayout {
  int channels = 0;
  // WAVE_FORMAT_EXTENSIBLE's dwChannelMask; 0 where Vorbis I names no positions.
  uint32_t mask = 0;
  // WAV channel i is Vorbis channel source[i]; reorders is false where the
  // two orders agree, or where there is no mask to order by.
  bool reorders = false;
  unsigned char source[kMaxPlacedChannels] = {};
};

// The layout of a stream with this many channels. 1 and 2 channels, and
// more than 8, keep their order; only 3 to 8 get a mask.
WavChannelLayout WavLayoutFor(int channels);

// Puts whole frames of interleaved 16-bit samples into WAV order, in place.
void ReorderToWav(const WavChannelLayout& layout, unsigned char* frames, size_t frame_count);
