// One RIFF/WAVE file of 16-bit PCM.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // A file, or stdout for "-"; opened before the format is known, so that a
  // name that cannot be written fails before anything plays.
  bool Create(const std::string& path);
  // The format; data follows. A stream that cannot seek back gets the
  // "unknown" size 0xFFFFFFFF in its header, which players read as "until the end".
  bool Begin(int rate, int channels);
  bool Write(const void* bytes, size_t count);
  // Fills in the sizes (files only) and closes; false if anything failed.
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
  bool Fail();

  FILE* file_ = nullptr;
  bool to_stdout_ = false;
  std::string path_;
  int rate_ = 0;
  int channels_ = 0;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
  std::string error_;
};

// The 44-byte canonical header, little-endian.
void BuildWavHeader(unsigned char header[44], int rate, int channels, uint32_t riff_size,
                    uint32_t data_size);
