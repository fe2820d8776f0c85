// Where the PCM goes: FILE.wav, then FILE.2.wav, FILE.3.wav ... whenever a
// later link changes rate or channel count (wav_paths.h); or stdout, which
// holds one format.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tools/plughost/wav_writer.h"

class WavOutput {
 public:
  // note: told, on the decoding thread, when a new file begins or output
  // stops; may be empty. input: the file played, which no later file may be.
  WavOutput(std::string path, std::string input, std::function<void(const std::string&)> note);

  // Before playing: creates the first file, so that a name that cannot be
  // written fails at once. False with error().
  bool Create();

  // On the decoding thread, from the host's OutputOpen and OutputWrite.
  void Open(int rate, int channels);
  void Write(const void* bytes, size_t count);

  // After the decoding thread has ended. False with error() on any failure.
  // A file that never got any format is removed again.
  bool Finish();
  // Removes the first file again (nothing played).
  void Discard();
  // Set once anything failed; safe to read from any thread.
  bool failed() const { return failed_.load(); }
  const std::string& error() const { return error_; }
  // Every file that got a format, in order.
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  void Fail(const std::string& what);

  std::string path_;
  std::string input_;
  std::function<void(const std::string&)> note_;
  WavWriter writer_;
  bool dropping_ = false;  // stdout after a change of format
  std::vector<std::string> paths_;
  std::atomic<bool> failed_{false};
  std::string error_;
};
