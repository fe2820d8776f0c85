// Where the PCM goes: FILE.wav, then FILE.2.wav, FILE.3.wav ... whenever a
// later link changes rate or channel count; or stdout, which holds one format.
#pragma once

#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "tools/wav_writer.h"

class WavOutput {
 public:
  // notes: where to say that a new file begins; null to say nothing.
  WavOutput(std::string path, FILE* notes);

  // On the decoding thread, from the host's OutputOpen and OutputWrite.
  void Open(int rate, int channels);
  void Write(const void* bytes, size_t count);

  // After the decoding thread has ended. False with error() on any failure.
  bool Finish();
  // Set once anything failed; safe to read from any thread.
  bool failed() const { return failed_.load(); }
  const std::string& error() const { return error_; }
  // Every file written, in order.
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::string PathFor(int index) const;
  void Fail(const std::string& what);

  std::string path_;
  FILE* notes_;
  WavWriter writer_;
  bool dropping_ = false;  // stdout after a change of format
  std::vector<std::string> paths_;
  std::atomic<bool> failed_{false};
  std::string error_;
};
