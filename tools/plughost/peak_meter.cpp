#include "tools/plughost/peak_meter.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

int AccumulateScalar(const int16_t* samples, int count, int channels, int channel, int* peaks) {
  for (int i = 0; i < count; ++i) {
    int16_t value;
    memcpy(&value, samples + i, sizeof value);  // the host's block need not be aligned
    const int magnitude = value < 0 ? -value : value;
    if (magnitude > peaks[channel]) peaks[channel] = magnitude;
    if (++channel == channels) channel = 0;
  }
  return channel;
}

#ifdef __SSE2__
// Vectors of eight samples whose lanes keep one channel each across a
// stretch: the channel pattern repeats after lcm(8, channels) samples, up to
// eight vectors for up to eight channels.
constexpr int kMaxVectorChannels = 8;

int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }

int AccumulateVectors(const int16_t* samples, int count, int channels, int first_channel,
                      int* peaks) {
  const int vectors = channels / Gcd(8, channels);
  const int stretch = 8 * vectors;
  // The lowest and highest value per lane; the magnitude of -32768 does not
  // fit a 16-bit lane, so the sign is resolved once at the end.
  __m128i low[kMaxVectorChannels];
  __m128i high[kMaxVectorChannels];
  for (int v = 0; v < vectors; ++v) {
    low[v] = _mm_setzero_si128();
    high[v] = _mm_setzero_si128();
  }
  int i = 0;
  for (; i + stretch <= count; i += stretch) {
    for (int v = 0; v < vectors; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + 8 * v));
      low[v] = _mm_min_epi16(low[v], x);
      high[v] = _mm_max_epi16(high[v], x);
    }
  }
  for (int v = 0; v < vectors; ++v) {
    alignas(16) int16_t lows[8];
    alignas(16) int16_t highs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low[v]);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high[v]);
    for (int lane = 0; lane < 8; ++lane) {
      const int channel = (first_channel + 8 * v + lane) % channels;
      const int magnitude = -lows[lane] > highs[lane] ? -lows[lane] : highs[lane];
      if (magnitude > peaks[channel]) peaks[channel] = magnitude;
    }
  }
  // A whole number of stretches holds a whole number of frames.
  return AccumulateScalar(samples + i, count - i, channels, first_channel, peaks);
}
#endif

}  // namespace

int AccumulatePeaks(const int16_t* samples, int count, int channels, int first_channel,
                    int* peaks) {
  if (count <= 0) return first_channel;
#ifdef __SSE2__
  if (channels <= kMaxVectorChannels) {
    return AccumulateVectors(samples, count, channels, first_channel, peaks);
  }
#endif
  return AccumulateScalar(samples, count, channels, first_channel, peaks);
}
