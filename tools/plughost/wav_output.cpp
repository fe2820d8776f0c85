/*
 * Sends PCM through a single writer, moving to another numbered file when the format changes, or
 * dropping the rest on stdout. Create comes first, Open must give a format before Write has any
 * effect, and Finish or Discard ends it. The first failure sticks, and later Open and Write calls
 * then do nothing.
 */
#include "tools/plughost/wav_output.h"

#include <utility>

#include "platform/file_system.h"
#include "tools/plughost/wav_paths.h"

WavOutput::WavOutput(std::string path, std::string input,
                     std::function<void(const std::string&)> note)
    : path_(std::move(path)), input_(std::move(input)), note_(std::move(note)) {}

bool WavOutput::Create() {
  if (!writer_.Create(WavPathFor(path_, 1))) Fail("cannot write " + writer_.path() + ": " + writer_.error());
  return !failed();
}

void WavOutput::Open(int rate, int channels) {
  if (failed() || dropping_ || !writer_.is_open()) return;
  if (writer_.begun()) {
    // A link in the same format carries on in the current file.
    if (writer_.rate() == rate && writer_.channels() == channels) return;
    if (path_ == "-") {
      // Nothing clears this again, so a later link back in the first format is dropped too.
      dropping_ = true;
      if (note_) {
        note_("the stream changes to " + std::to_string(rate) + " Hz, " +
              std::to_string(channels) +
              " channel(s); stdout holds one format, so the rest is not written");
      }
      return;
    }
    if (!writer_.Finish()) {
      Fail("cannot write " + writer_.path() + ": " + writer_.error());
      return;
    }
    // paths_ holds the files begun so far, so with one entry the next file is number 2.
    std::string path = WavPathFor(path_, static_cast<int>(paths_.size()) + 1);
    // Checked before Create opens the name for writing; main compares only the -o name itself with
    // the input.
    if (SameFile(path, input_)) {
      Fail(path + " is the input file; not overwriting it");
      return;
    }
    if (note_) {
      note_(std::to_string(rate) + " Hz, " + std::to_string(channels) +
            " channel(s) from here on: writing " + path);
    }
    if (!writer_.Create(path)) {
      Fail("cannot write " + writer_.path() + ": " + writer_.error());
      return;
    }
  }
  paths_.push_back(writer_.path());
  if (!writer_.Begin(rate, channels)) Fail("cannot write " + writer_.path() + ": " + writer_.error());
}

void WavOutput::Write(const void* bytes, size_t count) {
  if (failed() || dropping_ || !writer_.begun()) return;
  if (!writer_.Write(bytes, count)) Fail("cannot write " + writer_.path() + ": " + writer_.error());
}

bool WavOutput::Finish() {
  if (!writer_.is_open()) return !failed();
  if (!writer_.begun()) {
    writer_.Discard();
  } else if (!writer_.Finish() && !failed()) {
    Fail("cannot write " + writer_.path() + ": " + writer_.error());
  }
  return !failed();
}

void WavOutput::Discard() { writer_.Discard(); }

void WavOutput::Fail(const std::string& what) {
  if (failed()) return;
  // Stored before the flag, so a thread that sees failed() return true can read the whole message.
  error_ = what;
  failed_.store(true);
}
