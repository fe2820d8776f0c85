// One RIFF/WAVE file of 16-bit PCM. Mono and stereo get the canonical
// 44-byte header; more channels get WAVE_FORMAT_EXTENSIBLE with a channel
// mask, and 3 to 8 channels go from the Vorbis I order into WAV order.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/plughost/wav_channels.h"

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // A file (UTF-8 name), or stdout for "-"; opened before the format is
  // known, so that a name that cannot be written fails before anything plays.
  bool Create(const std::string& path);
  // The format; data follows. A stdout that cannot seek back (a pipe, a
  // terminal, a file opened for appending) gets the "unknown" size
  // 0xFFFFFFFF in its header, which players read as "until the end".
  bool Begin(int rate, int channels);
  // Interleaved samples in the Vorbis I order; a frame may be split across calls.
  bool Write(const void* bytes, size_t count);
  // Fills in the sizes (files, and stdout where it can seek back) and
  // closes; false if anything failed. Also what ends an interrupted run. The
  // bytes of a last frame left incomplete are written as they came.
  bool Finish();
  // Closes and deletes a file that never got a format.
  void Discard();

  bool is_open() const { return file_ != nullptr; }
  bool begun() const { return rate_ > 0; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // For messages: the file name, or "stdout".
  const std::string& path() const { return path_; }
  // The C library's text for the first failure.
  const std::string& error() const { return error_; }

 private:
  bool WriteHeader(uint32_t riff_size, uint32_t data_size);
  bool Put(const unsigned char* bytes, size_t count);
  bool Fail();

  FILE* file_ = nullptr;
  bool to_stdout_ = false;
  bool sized_ = false;  // the header is written again with the sizes at the end
  std::string path_;
  int rate_ = 0;
  int channels_ = 0;
  WavChannelLayout layout_;
  // The start of a frame whose rest has not come yet (reordered layouts only).
  unsigned char partial_[kMaxPlacedChannels * 2] = {};
  size_t partial_bytes_ = 0;
  std::vector<unsigned char> reordered_;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
  std::string error_;
};

// The longest header, WAVE_FORMAT_EXTENSIBLE's.
constexpr size_t kWavHeaderMax = 68;
// The header's length: 44 bytes for 1 or 2 channels, else kWavHeaderMax.
size_t WavHeaderBytes(int channels);
// The header for this format, little-endian; returns its length.
size_t BuildWavHeader(unsigned char header[kWavHeaderMax], int rate, int channels,
                      uint32_t riff_size, uint32_t data_size);
