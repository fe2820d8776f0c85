// plughost's peak meter: its vector loop against a plain count, over channel
// counts on both sides of what the vectors cover, blocks that start and end
// mid-frame, and the extremes of the 16-bit range.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "tools/plughost/peak_meter.h"

namespace {

// Builds the same samples for the same seed on every run, because the unsigned multiply and add
// wrap in a defined way. The low eight bits are dropped, and the remainder gives 0 to 2 * scale,
// shifted to -scale to scale; scale must stay at or below 32767 to fit a sample.
std::vector<int16_t> Noise(int count, unsigned seed, int scale) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  for (int16_t& sample : samples) {
    seed = seed * 1103515245u + 12345u;
    sample = static_cast<int16_t>(static_cast<int>((seed >> 8) % (2 * scale + 1)) - scale);
  }
  return samples;
}

// The reference: sample i belongs to channel (first + i) % channels, so with 6 channels and first
// = 3, sample 3 is back at channel 0. Peaks are int because abs(-32768) is 32768, one more than
// int16_t holds.
std::vector<int> PlainPeaks(const std::vector<int16_t>& samples, int channels, int first) {
  std::vector<int> peaks(static_cast<size_t>(channels), 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const int channel = static_cast<int>((first + i) % channels);
    peaks[channel] = std::max(peaks[channel], abs(samples[i]));
  }
  return peaks;
}

// count is in samples, not frames, and first is the channel of the first sample, so a block may
// begin and end inside a frame.
struct Case {
  int channels;
  int count;
  int first;
};

TEST(PeakMeter, MatchesAPlainCountForEveryLayout) {
  const Case cases[] = {
      {1, 0, 0},   {1, 7, 0},     {1, 8, 0},    {1, 1001, 0},  {2, 4096, 0}, {2, 4095, 1},
      {3, 24, 0},  {3, 1000, 2},  {5, 999, 4},  {6, 6000, 0},  {6, 6001, 3}, {7, 57, 6},
      {8, 64, 0},  {8, 65, 7},    {9, 900, 5},  {16, 333, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.count
                                    << " samples from channel " << c.first);
    // Quieter on each later channel, so that a lane counted for the wrong
    // channel shows.
    std::vector<int16_t> samples = Noise(c.count, 7u + c.channels, 1000);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int channel = static_cast<int>((c.first + i) % c.channels);
      // The factor runs from the channel count down to 1. At 16 channels the largest magnitude is
      // 1000 * 16 = 16000, still within 16 bits.
      samples[i] = static_cast<int16_t>(samples[i] * (c.channels - channel));
    }
    std::vector<int> peaks(static_cast<size_t>(c.channels), 0);
    const int next = AccumulatePeaks(samples.data(), c.count, c.channels, c.first, peaks.data());
    EXPECT_EQ(next, (c.first + c.count) % c.channels);
    EXPECT_EQ(peaks, PlainPeaks(samples, c.channels, c.first));
  }
}

TEST(PeakMeter, TheFullRangeAndEarlierPeaksCount) {
  for (int channels : {1, 2, 6, 9}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    std::vector<int16_t> samples = Noise(64 * channels, 3u, 100);
    samples[3 * channels] = -32768;  // channel 0: a magnitude no 16-bit lane holds
    samples[5 * channels + channels - 1] = 32767;
    std::vector<int> peaks(static_cast<size_t>(channels), 0);
    // With two channels this is also the last channel, where the planted 32767 exceeds it; with
    // six or nine, noise of at most 100 leaves 20000 standing.
    if (channels > 1) peaks[1] = 20000;  // from an earlier block: stays
    AccumulatePeaks(samples.data(), static_cast<int>(samples.size()), channels, 0, peaks.data());
    std::vector<int> expected = PlainPeaks(samples, channels, 0);
    if (channels > 1) expected[1] = std::max(expected[1], 20000);
    EXPECT_EQ(peaks[0], 32768);
    // With one channel both planted samples fall on channel 0, and the larger magnitude, 32768,
    // wins.
    EXPECT_EQ(peaks[channels - 1], channels > 1 ? 32767 : 32768);
    EXPECT_EQ(peaks, expected);
  }
}

TEST(PeakMeter, ABlockSplitMidFrameGivesTheSamePeaks) {
  const int channels = 6;
  const std::vector<int16_t> samples = Noise(6000, 11u, 30000);
  const std::vector<int> whole = PlainPeaks(samples, channels, 0);
  // None is a multiple of 6, so the second call starts mid-frame: 47 leaves off at channel 5. 1
  // and 5999 make one part a single sample.
  for (int split : {1, 7, 47, 2999, 5999}) {
    SCOPED_TRACE(testing::Message() << "split at " << split);
    std::vector<int> peaks(static_cast<size_t>(channels), 0);
    int next = AccumulatePeaks(samples.data(), split, channels, 0, peaks.data());
    // Needs the channel returned by the first call and the same peaks, not cleared in between.
    next = AccumulatePeaks(samples.data() + split, 6000 - split, channels, next, peaks.data());
    EXPECT_EQ(next, 0);
    EXPECT_EQ(peaks, whole);
  }
}

}  // namespace
