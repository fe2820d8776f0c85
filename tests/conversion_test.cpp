// The plug-in's float to 16-bit conversion against ov_read's own rule,
// sample by sample: scale by 32768, round to nearest even in double, clip,
// and anything the 32-bit conversion cannot hold gives -32768.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <vector>

#include <emmintrin.h>
#include <gtest/gtest.h>

#include "playback/float_to_pcm16.h"

namespace {

int16_t AsOvRead(float sample) {
  int value = _mm_cvtsd_si32(_mm_set_sd(sample * 32768.f));
  if (value > 32767) value = 32767;
  else if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

// Values at every edge the rule has, then a sweep across the range.
std::vector<float> Samples(long count, int channel) {
  const float edges[] = {0.f, -0.f, 1.f, -1.f, 0.99997f, -0.99997f, 1.00002f, -1.00002f,
                         0.5f / 32768, -0.5f / 32768, 1.5f / 32768, -1.5f / 32768, 2.5f / 32768,
                         65536.f, -65536.f, 1e10f, -1e10f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 1e-40f};
  const long edge_count = sizeof edges / sizeof edges[0];
  std::vector<float> samples(count);
  for (long k = 0; k < count; ++k) {
    long e = (k + 3 * channel) % (2 * edge_count);
    samples[k] = e < edge_count ? edges[e] : sinf(0.37f * k + channel) * 1.2f;
  }
  return samples;
}

TEST(Conversion, MatchesOvReadForEveryChannelCountAndLength) {
  for (int channels = 1; channels <= 8; ++channels) {
    for (long count : {0L, 1L, 7L, 8L, 9L, 63L, 1024L, 1031L}) {
      std::vector<std::vector<float>> planes;
      std::vector<float*> pcm;
      for (int i = 0; i < channels; ++i) planes.push_back(Samples(count, i));
      for (auto& plane : planes) pcm.push_back(plane.data());
      // One guard sample past the end shows a write beyond the block.
      std::vector<int16_t> out(count * channels + 1, 0x5a5a);
      FloatToPcm16(pcm.data(), channels, count, out.data());
      for (long k = 0; k < count; ++k) {
        for (int i = 0; i < channels; ++i) {
          ASSERT_EQ(out[k * channels + i], AsOvRead(planes[i][k]))
              << channels << " channels, " << count << " samples, sample " << k << " of channel " << i
              << " = " << planes[i][k];
        }
      }
      EXPECT_EQ(out.back(), 0x5a5a) << channels << " channels, " << count << " samples";
    }
  }
}

}  // namespace
