/*
 * Sends the decoder's PCM to one WavWriter at a time and moves to a new numbered file when the
 * format changes. The first failure is kept, and from then on Open and Write do nothing, so the
 * decoding thread needs no error handling of its own.
 */
#include "tools/wav_output.h"

#include <utility>

WavOutput::WavOutput(std::string path, FILE* notes) : path_(std::move(path)), notes_(notes) {}

std::string WavOutput::PathFor(int index) const {
  if (index == 1 || path_ == "-") return path_;
  // out.wav -> out.2.wav; a name without the extension gets it added.
  std::string stem = path_;
  static const char kExtension[] = ".wav";
  size_t n = sizeof kExtension - 1;
  if (stem.size() > n) {
    std::string tail = stem.substr(stem.size() - n);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tail == kExtension) stem.resize(stem.size() - n);
  }
  return stem + "." + std::to_string(index) + ".wav";
}

// A repeated format carries on in the same file. With out.wav at 44100 Hz, a change to 48000 Hz
// finishes it and starts out.2.wav.
void WavOutput::Open(int rate, int channels) {
  if (failed() || dropping_) return;
  if (writer_.is_open()) {
    if (writer_.rate() == rate && writer_.channels() == channels) return;
    if (path_ == "-") {
      // Stays set for good: even a return to the first format does not resume the output.
      dropping_ = true;
      if (notes_ != nullptr) {
        fprintf(notes_,
                "plughost: the stream changes to %d Hz, %d channel(s); stdout holds one format, "
                "so the rest is not written\n",
                rate, channels);
      }
      return;
    }
    if (!writer_.Finish()) {
      Fail("cannot write " + writer_.path() + ": " + writer_.error());
      return;
    }
  }
  // paths_ has one entry for each file started, so its size plus one is the next number.
  std::string path = PathFor(static_cast<int>(paths_.size()) + 1);
  if (!paths_.empty() && notes_ != nullptr) {
    fprintf(notes_, "plughost: %d Hz, %d channel(s) from here on: writing %s\n", rate, channels,
            path.c_str());
  }
  paths_.push_back(path);
  if (!writer_.Open(path, rate, channels)) Fail("cannot write " + path + ": " + writer_.error());
}

void WavOutput::Write(const void* bytes, size_t count) {
  if (failed() || dropping_ || !writer_.is_open()) return;
  if (!writer_.Write(bytes, count)) Fail("cannot write " + writer_.path() + ": " + writer_.error());
}

bool WavOutput::Finish() {
  // The writer is finished even after an earlier failure, so that its file gets closed; only a
  // first failure is recorded.
  if (writer_.is_open() && !writer_.Finish() && !failed()) {
    Fail("cannot write " + writer_.path() + ": " + writer_.error());
  }
  return !failed();
}

void WavOutput::Fail(const std::string& what) {
  if (failed()) return;
  // The text is stored before the flag, so a thread that sees failed() return true can read a
  // complete error_.
  error_ = what;
  failed_.store(true);
}
