// wav_check: does a WAV written by plughost hold exactly the PCM that
// libvorbisfile itself decodes from the same file, under a right header?
//
//   wav_check [--unsized] [--prefix] [--from-ms MS] [--tones HZ,HZ,...] FILE.ogg OUT.wav
//
// Where the stream changes rate or channel count, the later links are
// expected in OUT.2.wav, OUT.3.wav, ...; --unsized expects the "unknown"
// sizes of a WAV streamed to a pipe; --prefix expects the start of the PCM
// only, of a run that was interrupted, under a header whose sizes are those
// of what the file holds (one format); --from-ms expects the PCM from that
// time on. More than 2 channels are expected under a WAVE_FORMAT_EXTENSIBLE
// header, in WAV channel order. --tones names, for each channel in the
// order the WAV holds them, the tone it carries in the first half second:
// of all the tones listed, that one must be the strongest in it.
// Exit status 0 when everything matches, 1 when not, 2 for usage.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <math.h>

#include <string>
#include <vector>

#include "host/read_file.h"
#include "reference/direct_decode.h"
#include "tests/support/little_endian.h"
#include "tools/plughost/wav_channels.h"
#include "tools/plughost/wav_paths.h"

namespace {

struct Segment {
  long rate;
  int channels;
  std::vector<unsigned char> pcm;
};

int failures = 0;

void Fail(const std::string& where, const char* format, long long got, long long want) {
  fprintf(stderr, "wav_check: %s: ", where.c_str());
  fprintf(stderr, format, got, want);
  fputc('\n', stderr);
  ++failures;
}

void Expect(const std::string& where, const char* what, long long got, long long want) {
  if (got == want) return;
  std::string format = std::string(what) + " is %lld, expected %lld";
  Fail(where, format.c_str(), got, want);
}

bool FileExists(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// The reference PCM cut at link boundaries and joined where the format stays;
// a link's length in samples comes from the library's total for it.
bool SplitIntoSegments(const DirectDecode& decoded, std::vector<Segment>* segments) {
  size_t offset = 0;
  for (size_t link = 0; link < decoded.link_seconds.size(); ++link) {
    long rate = decoded.link_rates[link];
    int channels = decoded.link_channels[link];
    long long frames = llround(decoded.link_seconds[link] * rate);
    size_t bytes = static_cast<size_t>(frames) * channels * 2;
    // A damaged link plays short by its holes: the last link takes the rest.
    if (link + 1 == decoded.link_seconds.size()) bytes = decoded.pcm.size() - offset;
    if (offset + bytes > decoded.pcm.size()) return false;
    if (segments->empty() || segments->back().rate != rate ||
        segments->back().channels != channels) {
      segments->push_back({rate, channels, {}});
    }
    std::vector<unsigned char>& pcm = segments->back().pcm;
    pcm.insert(pcm.end(), decoded.pcm.begin() + offset, decoded.pcm.begin() + offset + bytes);
    offset += bytes;
  }
  return offset == decoded.pcm.size();
}

void CheckWav(const std::string& path, const Segment& want, bool unsized) {
  std::vector<unsigned char> file;
  if (!ReadWholeFile(path.c_str(), &file)) {
    fprintf(stderr, "wav_check: %s: cannot read it\n", path.c_str());
    ++failures;
    return;
  }
  if (file.size() < 44) {
    Expect(path, "file size", static_cast<long long>(file.size()), 44 + static_cast<long long>(want.pcm.size()));
    return;
  }
  const unsigned char* h = file.data();
  const bool extensible = want.channels > 2;
  const size_t header = extensible ? 68 : 44;
  const long long data = static_cast<long long>(want.pcm.size());
  const long long pad = data & 1;
  const long long unknown = 0xFFFFFFFFll;
  if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0 || memcmp(h + 12, "fmt ", 4) != 0 ||
      file.size() < header || memcmp(h + header - 8, "data", 4) != 0) {
    fprintf(stderr, "wav_check: %s: not the %s RIFF/WAVE header\n", path.c_str(),
            extensible ? "extensible" : "canonical");
    ++failures;
    return;
  }
  Expect(path, "RIFF size", Get32(h + 4), unsized ? unknown : static_cast<long long>(header) - 8 + data + pad);
  Expect(path, "fmt size", Get32(h + 16), extensible ? 40 : 16);
  Expect(path, "format", Get16(h + 20), extensible ? 0xFFFE : 1);
  Expect(path, "channels", Get16(h + 22), want.channels);
  Expect(path, "rate", Get32(h + 24), want.rate);
  Expect(path, "byte rate", Get32(h + 28), want.rate * want.channels * 2);
  Expect(path, "block align", Get16(h + 32), want.channels * 2);
  Expect(path, "bits per sample", Get16(h + 34), 16);
  if (extensible) {
    // KSDATAFORMAT_SUBTYPE_PCM as stored.
    static const unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Expect(path, "extension size", Get16(h + 36), 22);
    Expect(path, "valid bits per sample", Get16(h + 38), 16);
    Expect(path, "channel mask", Get32(h + 40), WavLayoutFor(want.channels).mask);
    if (memcmp(h + 44, kPcmGuid, sizeof kPcmGuid) != 0) {
      fprintf(stderr, "wav_check: %s: the subformat is not integer PCM\n", path.c_str());
      ++failures;
    }
  }
  Expect(path, "data size", Get32(h + header - 4), unsized ? unknown : data);
  Expect(path, "file size", static_cast<long long>(file.size()),
         static_cast<long long>(header) + data + (unsized ? 0 : pad));

  size_t compared = file.size() - header < want.pcm.size() ? file.size() - header : want.pcm.size();
  for (size_t i = 0; i < compared; ++i) {
    if (file[header + i] != want.pcm[i]) {
      Fail(path, "data differs first at byte %lld of %lld", static_cast<long long>(i), data);
      return;
    }
  }
  printf("%s: %ld Hz, %d channel(s), %lld bytes as expected\n", path.c_str(), want.rate,
         want.channels, data);
}

// The power of one frequency in one channel (Goertzel).
double TonePower(const Segment& segment, int channel, size_t frames, double hz) {
  const double kPi = 3.14159265358979323846;
  const double coefficient = 2 * cos(2 * kPi * hz / segment.rate);
  double previous = 0, before = 0;
  for (size_t f = 0; f < frames; ++f) {
    const unsigned char* at = segment.pcm.data() + (f * segment.channels + channel) * 2;
    double sample = static_cast<int16_t>(Get16(at));
    double next = sample + coefficient * previous - before;
    before = previous;
    previous = next;
  }
  return previous * previous + before * before - coefficient * previous * before;
}

// Reads the channels back from the WAV itself, so the tones say where each
// channel went regardless of the reference.
void CheckTones(const std::string& path, long rate, int channels, const std::vector<double>& tones) {
  if (static_cast<int>(tones.size()) != channels) {
    Expect(path, "number of tones for the channels", static_cast<long long>(tones.size()), channels);
    return;
  }
  std::vector<unsigned char> file;
  const size_t header = channels > 2 ? 68 : 44;
  if (!ReadWholeFile(path.c_str(), &file) || file.size() < header) return;  // CheckWav said so
  Segment wav{rate, channels, std::vector<unsigned char>(file.begin() + header, file.end())};
  size_t frames = static_cast<size_t>(rate / 2);
  size_t available = wav.pcm.size() / (static_cast<size_t>(channels) * 2);
  if (frames > available) frames = available;
  for (int channel = 0; channel < channels; ++channel) {
    size_t strongest = 0;
    double best = -1;
    for (size_t t = 0; t < tones.size(); ++t) {
      double power = TonePower(wav, channel, frames, tones[t]);
      if (power > best) {
        best = power;
        strongest = t;
      }
    }
    if (tones[strongest] != tones[channel]) {
      fprintf(stderr, "wav_check: %s: WAV channel %d carries %g Hz, expected %g Hz\n",
              path.c_str(), channel, tones[strongest], tones[channel]);
      ++failures;
    }
  }
}

bool ParseTones(const char* text, std::vector<double>* tones) {
  while (*text != '\0') {
    char* end = nullptr;
    double hz = strtod(text, &end);
    if (end == text || hz <= 0) return false;
    tones->push_back(hz);
    text = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return !tones->empty();
}

int Usage() {
  fprintf(stderr,
          "usage: wav_check [--unsized] [--prefix] [--from-ms MS] [--tones HZ,HZ,...] FILE.ogg "
          "OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unsized = false;
  bool prefix = false;
  long long from_ms = 0;
  std::vector<double> tones;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--unsized") {
      unsized = true;
    } else if (arg == "--prefix") {
      prefix = true;
    } else if (arg == "--from-ms" && i + 1 < argc) {
      from_ms = atoll(argv[++i]);
    } else if (arg == "--tones" && i + 1 < argc) {
      if (!ParseTones(argv[++i], &tones)) return Usage();
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2 || from_ms < 0) return Usage();

  std::vector<unsigned char> ogg;
  if (!ReadWholeFile(paths[0].c_str(), &ogg)) {
    fprintf(stderr, "wav_check: cannot read %s\n", paths[0].c_str());
    return 2;
  }
  DirectDecode decoded = DecodeDirectly(ogg, true);
  std::vector<Segment> segments;
  if (!decoded.opened || !SplitIntoSegments(decoded, &segments)) {
    fprintf(stderr, "wav_check: %s: no reference decode\n", paths[0].c_str());
    return 2;
  }
  if (from_ms > 0) {
    // As the library seeks: whole samples, truncated.
    size_t frames = static_cast<size_t>(from_ms * segments[0].rate / 1000);
    size_t bytes = frames * segments[0].channels * 2;
    if (segments.size() != 1 || bytes > segments[0].pcm.size()) {
      fprintf(stderr, "wav_check: --from-ms wants a time within a one-format stream\n");
      return 2;
    }
    segments[0].pcm.erase(segments[0].pcm.begin(), segments[0].pcm.begin() + bytes);
  }
  if (unsized && segments.size() > 1) {
    fprintf(stderr, "wav_check: a streamed WAV holds one format only\n");
    return 2;
  }

  if (prefix) {
    if (segments.size() != 1) {
      fprintf(stderr, "wav_check: --prefix wants a one-format stream\n");
      return 2;
    }
    std::vector<unsigned char> wav;
    const size_t header = segments[0].channels > 2 ? 68 : 44;
    if (!ReadWholeFile(paths[1].c_str(), &wav) || wav.size() <= header) {
      fprintf(stderr, "wav_check: %s: no audio in it\n", paths[1].c_str());
      return 1;
    }
    size_t held = wav.size() - header;
    if (held >= segments[0].pcm.size()) {
      fprintf(stderr, "wav_check: %s holds all of the audio, not the start of it\n", paths[1].c_str());
      return 1;
    }
    segments[0].pcm.resize(held);
  }

  if (!tones.empty() && segments.size() > 1) {
    fprintf(stderr, "wav_check: --tones wants a one-format stream\n");
    return 2;
  }

  for (Segment& segment : segments) {
    WavChannelLayout layout = WavLayoutFor(segment.channels);
    ReorderToWav(layout, segment.pcm.data(), segment.pcm.size() / (segment.channels * 2));
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    CheckWav(WavPathFor(paths[1], static_cast<int>(i) + 1), segments[i], unsized);
  }
  if (!tones.empty()) CheckTones(paths[1], segments[0].rate, segments[0].channels, tones);
  std::string extra = WavPathFor(paths[1], static_cast<int>(segments.size()) + 1);
  if (FileExists(extra)) {
    fprintf(stderr, "wav_check: %s exists, but the stream has only %lu format(s)\n", extra.c_str(),
            static_cast<unsigned long>(segments.size()));
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
