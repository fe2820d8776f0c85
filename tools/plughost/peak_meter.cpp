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
// seven vectors for up to eight channels.
constexpr int kMaxVectorChannels = 8;

int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }

// The stretches of `kVectors` vectors from samples[0]: a constant count, so
// that the accumulators stay in registers.
template <int kVectors>
int Stretches(const int16_t* samples, int count, __m128i* low, __m128i* high) {
  __m128i lo[kVectors], hi[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    lo[v] = low[v];
    hi[v] = high[v];
  }
  int i = 0;
  for (; i + 8 * kVectors <= count; i += 8 * kVectors) {
    for (int v = 0; v < kVectors; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + 8 * v));
      lo[v] = _mm_min_epi16(lo[v], x);
      hi[v] = _mm_max_epi16(hi[v], x);
    }
  }
  for (int v = 0; v < kVectors; ++v) {
    low[v] = lo[v];
    high[v] = hi[v];
  }
  return i;
}

int AccumulateVectors(const int16_t* samples, int count, int channels, int first_channel,
                      int* peaks) {
  const int vectors = channels / Gcd(8, channels);  // 1, 3, 5 or 7
  // The lowest and highest value per lane; the magnitude of -32768 does not
  // fit a 16-bit lane, so the sign is resolved once at the end.
  __m128i low[kMaxVectorChannels];
  __m128i high[kMaxVectorChannels];
  for (int v = 0; v < kMaxVectorChannels; ++v) {
    low[v] = _mm_setzero_si128();
    high[v] = _mm_setzero_si128();
  }
  int i = 0;
  switch (vectors) {
    case 1: i = Stretches<1>(samples, count, low, high); break;
    case 3: i = Stretches<3>(samples, count, low, high); break;
    case 5: i = Stretches<5>(samples, count, low, high); break;
    default: i = Stretches<7>(samples, count, low, high); break;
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
