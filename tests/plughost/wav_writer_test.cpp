// plughost's WAV writer: the header for each channel count and the move from
// the Vorbis I channel order into WAV order, read back from the file written.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/read_file.h"
#include "tests/support/little_endian.h"
#include "tools/plughost/wav_paths.h"
#include "tools/plughost/wav_writer.h"

namespace {

// Speaker bits of WAVE_FORMAT_EXTENSIBLE.
constexpr uint32_t FL = 0x1, FR = 0x2, FC = 0x4, LFE = 0x8, BL = 0x10, BR = 0x20, BC = 0x100,
                   SL = 0x200, SR = 0x400;

constexpr int kRate = 48000;

// A sample that names its frame and its Vorbis channel.
uint16_t Mark(int frame, int channel) { return static_cast<uint16_t>(0x7100 + frame * 0x10 + channel); }

std::vector<unsigned char> Frames(int channels, int frames) {
  std::vector<unsigned char> pcm;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      uint16_t mark = Mark(f, c);
      pcm.push_back(static_cast<unsigned char>(mark));
      pcm.push_back(static_cast<unsigned char>(mark >> 8));
    }
  }
  return pcm;
}

// Writes pcm in pieces of `piece` bytes and returns the whole file.
std::vector<unsigned char> WriteWav(const std::string& path, int channels,
                                    const std::vector<unsigned char>& pcm, size_t piece) {
  std::vector<unsigned char> file;
  WavWriter writer;
  if (!writer.Create(path) || !writer.Begin(kRate, channels)) return file;
  for (size_t at = 0; at < pcm.size(); at += piece) {
    size_t count = pcm.size() - at < piece ? pcm.size() - at : piece;
    if (!writer.Write(pcm.data() + at, count)) return file;
  }
  if (!writer.Finish()) return file;
  ReadWholeFile(path.c_str(), &file);
  remove(path.c_str());
  return file;
}

struct LayoutCase {
  int channels;
  uint32_t mask;              // 0: plain PCM header (1, 2) or no positions (9)
  std::vector<int> source;    // WAV channel i holds Vorbis channel source[i]
};

// The Vorbis I orders: 3 L C R; 4 FL FR RL RR; 5 FL C FR RL RR;
// 6 FL C FR RL RR LFE; 7 FL C FR SL SR RC LFE; 8 FL C FR SL SR RL RR LFE.
const LayoutCase kLayouts[] = {
    {1, 0, {0}},
    {2, 0, {0, 1}},
    {3, FL | FR | FC, {0, 2, 1}},
    {4, FL | FR | BL | BR, {0, 1, 2, 3}},
    {5, FL | FR | FC | BL | BR, {0, 2, 1, 3, 4}},
    {6, FL | FR | FC | LFE | BL | BR, {0, 2, 1, 5, 3, 4}},
    {7, FL | FR | FC | LFE | BC | SL | SR, {0, 2, 1, 6, 5, 3, 4}},
    {8, FL | FR | FC | LFE | BL | BR | SL | SR, {0, 2, 1, 7, 5, 6, 3, 4}},
    {9, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
};

TEST(WavWriter, HeaderAndChannelOrderForEachChannelCount) {
  const int frames = 5;
  for (const LayoutCase& row : kLayouts) {
    SCOPED_TRACE(std::to_string(row.channels) + " channels");
    const bool extensible = row.channels > 2;
    const size_t header = extensible ? 68 : 44;
    const size_t data = static_cast<size_t>(frames) * row.channels * 2;
    // 7-byte pieces cut samples and frames apart.
    for (size_t piece : {data, size_t{7}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
      std::vector<unsigned char> file =
          WriteWav("wav_writer_test.wav", row.channels, Frames(row.channels, frames), piece);
      ASSERT_EQ(file.size(), header + data);
      const unsigned char* h = file.data();
      EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
      EXPECT_EQ(Get32(h + 4), header - 8 + data);
      EXPECT_EQ(memcmp(h + 8, "WAVE", 4), 0);
      EXPECT_EQ(memcmp(h + 12, "fmt ", 4), 0);
      EXPECT_EQ(Get32(h + 16), extensible ? 40u : 16u);
      EXPECT_EQ(Get16(h + 20), extensible ? 0xFFFEu : 1u);
      EXPECT_EQ(Get16(h + 22), static_cast<uint32_t>(row.channels));
      EXPECT_EQ(Get32(h + 24), static_cast<uint32_t>(kRate));
      EXPECT_EQ(Get32(h + 28), static_cast<uint32_t>(kRate * row.channels * 2));
      EXPECT_EQ(Get16(h + 32), static_cast<uint32_t>(row.channels * 2));
      EXPECT_EQ(Get16(h + 34), 16u);
      if (extensible) {
        static const unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        EXPECT_EQ(Get16(h + 36), 22u);
        EXPECT_EQ(Get16(h + 38), 16u);
        EXPECT_EQ(Get32(h + 40), row.mask);
        EXPECT_EQ(memcmp(h + 44, kPcmGuid, 16), 0);
      }
      EXPECT_EQ(memcmp(h + header - 8, "data", 4), 0);
      EXPECT_EQ(Get32(h + header - 4), data);
      for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < row.channels; ++i) {
          const unsigned char* at = h + header + (static_cast<size_t>(f) * row.channels + i) * 2;
          ASSERT_EQ(Get16(at), Mark(f, row.source[i])) << "frame " << f << ", WAV channel " << i;
        }
      }
    }
  }
}

// The plug-in hands over whole frames; any other host's module may not.
TEST(WavWriter, AFrameLeftIncompleteIsWrittenAsItCame) {
  std::vector<unsigned char> pcm = Frames(6, 2);
  pcm.resize(12 + 5);
  std::vector<unsigned char> file = WriteWav("wav_writer_test_partial.wav", 6, pcm, 4);
  ASSERT_EQ(file.size(), 68u + 17 + 1);  // padded to even length
  EXPECT_EQ(Get32(file.data() + 4), 60u + 18);
  EXPECT_EQ(Get32(file.data() + 64), 17u);
  const int source[6] = {0, 2, 1, 5, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Get16(file.data() + 68 + 2 * i), Mark(0, source[i]));
  EXPECT_EQ(memcmp(file.data() + 68 + 12, pcm.data() + 12, 5), 0);
  EXPECT_EQ(file.back(), 0);
}

// The files of the later formats are named after the first, whose ".wav" is
// recognised in any case; the comparing tool finds them by the same names.
TEST(WavPaths, LaterFormatsNumberTheFirstFilesName) {
  struct Case {
    const char* path;
    int index;
    const char* expected;
  } cases[] = {
      {"out.wav", 1, "out.wav"},
      {"out.wav", 2, "out.2.wav"},
      {"out.wav", 12, "out.12.wav"},
      {"OUT.WAV", 2, "OUT.2.wav"},
      {"out.Wav", 3, "out.3.wav"},
      {"out", 2, "out.2.wav"},
      {"out.ogg", 2, "out.ogg.2.wav"},
      {".wav", 2, ".wav.2.wav"},
      {"dir.wav/out", 2, "dir.wav/out.2.wav"},
      {"-", 2, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WavPathFor(c.path, c.index), c.expected) << c.path << ", format " << c.index;
  }
}

}  // namespace
