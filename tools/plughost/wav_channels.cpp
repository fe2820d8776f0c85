/*
 * Works out how Vorbis channel order maps to WAV order, then applies that map to 16-bit frames.
 * WavLayoutFor builds the mask and the source table once for a channel count, and ReorderToWav
 * uses them on each run of frames, doing nothing where the orders agree.
 */
#include "tools/plughost/wav_channels.h"

#include <string.h>

namespace {

// WAVE_FORMAT_EXTENSIBLE speaker bits.
constexpr uint32_t kFrontLeft = 0x1;
constexpr uint32_t kFrontRight = 0x2;
constexpr uint32_t kFrontCenter = 0x4;
constexpr uint32_t kLowFrequency = 0x8;
constexpr uint32_t kBackLeft = 0x10;
constexpr uint32_t kBackRight = 0x20;
constexpr uint32_t kBackCenter = 0x100;
constexpr uint32_t kSideLeft = 0x200;
constexpr uint32_t kSideRight = 0x400;

// The Vorbis I channel orders, as speakers, for 3 to 8 channels.
constexpr uint32_t kVorbisOrder[kMaxPlacedChannels + 1][kMaxPlacedChannels] = {
    {}, {}, {},
    {kFrontLeft, kFrontCenter, kFrontRight},
    {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight},
    {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight, kLowFrequency},
    {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackCenter, kLowFrequency},
    {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight,
     kLowFrequency},
};

}  // namespace

WavChannelLayout WavLayoutFor(int channels) {
  WavChannelLayout layout;
  layout.channels = channels;
  // Such counts leave mask at 0 and reorders false, so ReorderToWav never reads their source
  // table.
  if (channels < 3 || channels > kMaxPlacedChannels) return layout;
  const uint32_t* speakers = kVorbisOrder[channels];
  for (int i = 0; i < channels; ++i) layout.mask |= speakers[i];
  // Each speaker bit once, lowest first: the WAV position of a Vorbis
  // channel is the number of its speakers' bits below its own.
  for (int from = 0; from < channels; ++from) {
    int to = 0;
    // Each comparison adds 0 or 1. With 3 channels the speakers are 0x1, 0x4, 0x2: the centre has
    // two bits below it and goes to 2, so source becomes {0, 2, 1}.
    for (int other = 0; other < channels; ++other) to += speakers[other] < speakers[from];
    layout.source[to] = static_cast<unsigned char>(from);
    if (to != from) layout.reorders = true;
  }
  return layout;
}

void ReorderToWav(const WavChannelLayout& layout, unsigned char* frames, size_t frame_count) {
  if (!layout.reorders) return;
  const size_t frame_bytes = static_cast<size_t>(layout.channels) * 2;
  unsigned char vorbis[kMaxPlacedChannels * 2];
  for (size_t f = 0; f < frame_count; ++f, frames += frame_bytes) {
    // The frame is rewritten in place, so its old samples must be read from a copy. The copy fits
    // because reorders is set only for 8 channels or fewer.
    memcpy(vorbis, frames, frame_bytes);
    for (int i = 0; i < layout.channels; ++i) {
      // Both bytes of a sample move together: with source {0, 2, 1}, bytes 2 and 3 come from bytes
      // 4 and 5.
      frames[2 * i] = vorbis[2 * layout.source[i]];
      frames[2 * i + 1] = vorbis[2 * layout.source[i] + 1];
    }
  }
}
