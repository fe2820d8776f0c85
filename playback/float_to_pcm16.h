// Interleaves and converts libvorbisfile's float output to signed 16-bit
// little-endian PCM with SSE2, exactly as ov_read packs it: round to nearest
// even, clip to [-32768, 32767], and a value the 32-bit conversion cannot
// hold (beyond +-2^31, or NaN) becomes -32768, as the x87 and SSE2 paths of
// the library both give. Faster than ov_read's one sample at a time.
#pragma once

#include <stdint.h>

#ifndef __SSE2__
#error "the PCM conversion needs SSE2 (-msse2)"
#endif
#include <emmintrin.h>

inline int16_t FloatSampleToPcm16(float sample) {
  int value = _mm_cvtss_si32(_mm_set_ss(sample * 32768.f));
  if (value > 32767) value = 32767;
  else if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

// Eight samples, scaled, rounded and saturated as above.
inline __m128i EightSamplesToPcm16(const float* source) {
  const __m128 scale = _mm_set1_ps(32768.f);
  __m128i low = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(source), scale));
  __m128i high = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(source + 4), scale));
  return _mm_packs_epi32(low, high);
}

// Four frames of six channels (5.1): a, b and c hold channel pairs (0, 1),
// (2, 3) and (4, 5) of frames 0-3 in their 32-bit lanes; each frame takes
// three lanes. The float shuffles only move bits.
inline void StoreSixChannelFrames(__m128i a, __m128i b, __m128i c, int16_t* dest) {
  __m128i a_next = _mm_srli_si128(a, 4);
  __m128 ab_low = _mm_castsi128_ps(_mm_unpacklo_epi32(a, b));                           // a0 b0 a1 b1
  __m128 ab_high = _mm_castsi128_ps(_mm_unpackhi_epi32(a, b));                          // a2 b2 a3 b3
  __m128 ca_low = _mm_castsi128_ps(_mm_unpacklo_epi32(c, a_next));                      // c0 a1 c1 a2
  __m128 ca_high = _mm_castsi128_ps(_mm_unpackhi_epi32(c, a_next));                     // c2 a3 c3 0
  __m128 bc_low = _mm_castsi128_ps(
      _mm_unpacklo_epi32(_mm_srli_si128(b, 4), _mm_srli_si128(c, 4)));                 // b1 c1 b2 c2
  __m128 bc_high = _mm_castsi128_ps(_mm_unpackhi_epi32(b, c));                          // b2 c2 b3 c3
  auto* out = reinterpret_cast<__m128i*>(dest);
  _mm_storeu_si128(out, _mm_castps_si128(_mm_shuffle_ps(ab_low, ca_low, _MM_SHUFFLE(1, 0, 1, 0))));
  _mm_storeu_si128(out + 1, _mm_castps_si128(_mm_shuffle_ps(bc_low, ab_high, _MM_SHUFFLE(1, 0, 1, 0))));
  _mm_storeu_si128(out + 2, _mm_castps_si128(_mm_shuffle_ps(ca_high, bc_high, _MM_SHUFFLE(3, 2, 1, 0))));
}

inline void FloatToPcm16(float* const* pcm, int channels, long samples, int16_t* out) {
  long j = 0;
  if (channels == 1) {
    for (; j + 8 <= samples; j += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), EightSamplesToPcm16(pcm[0] + j));
    }
  } else if (channels == 2) {
    for (; j + 8 <= samples; j += 8) {
      __m128i l = EightSamplesToPcm16(pcm[0] + j);
      __m128i r = EightSamplesToPcm16(pcm[1] + j);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(l, r));
    }
  } else if (channels == 6) {
    for (; j + 8 <= samples; j += 8) {
      __m128i c[6];
      for (int i = 0; i < 6; ++i) c[i] = EightSamplesToPcm16(pcm[i] + j);
      int16_t* dest = out + 6 * j;
      StoreSixChannelFrames(_mm_unpacklo_epi16(c[0], c[1]), _mm_unpacklo_epi16(c[2], c[3]),
                            _mm_unpacklo_epi16(c[4], c[5]), dest);
      StoreSixChannelFrames(_mm_unpackhi_epi16(c[0], c[1]), _mm_unpackhi_epi16(c[2], c[3]),
                            _mm_unpackhi_epi16(c[4], c[5]), dest + 24);
    }
  } else if (channels <= 8) {
    alignas(16) int16_t converted[8][8];
    for (; j + 8 <= samples; j += 8) {
      for (int i = 0; i < channels; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(converted[i]), EightSamplesToPcm16(pcm[i] + j));
      }
      int16_t* dest = out + j * channels;
      for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < channels; ++i) *dest++ = converted[i][k];
      }
    }
  }
  for (int i = 0; i < channels; ++i) {
    const float* source = pcm[i];
    int16_t* dest = out + i + j * channels;
    for (long k = j; k < samples; ++k, dest += channels) *dest = FloatSampleToPcm16(source[k]);
  }
}
