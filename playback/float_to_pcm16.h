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
