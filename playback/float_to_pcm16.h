// Interleaves and converts libvorbisfile's float output to signed 16-bit
// little-endian PCM with SSE2, rounding and clipping as ov_read does:
// round to nearest even, clip to [-32768, 32767], and a value the 32-bit
// conversion cannot hold (beyond +-2^31, or NaN) becomes -32768.
#pragma once

#include <stdint.h>

#include <emmintrin.h>

inline int16_t FloatSampleToPcm16(float sample) {
  int value = _mm_cvtss_si32(_mm_set_ss(sample * 32768.f));
  if (value > 32767) value = 32767;
  else if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

inline __m128i FourSamplesToInt32(const float* source) {
  return _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(source), _mm_set1_ps(32768.f)));
}

inline void FloatToPcm16(float* const* pcm, int channels, long samples, int16_t* out) {
  long j = 0;
  if (channels == 2) {
    const float* left = pcm[0];
    const float* right = pcm[1];
    for (; j + 8 <= samples; j += 8) {
      __m128i l = _mm_packs_epi32(FourSamplesToInt32(left + j), FourSamplesToInt32(left + j + 4));
      __m128i r = _mm_packs_epi32(FourSamplesToInt32(right + j), FourSamplesToInt32(right + j + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(l, r));
    }
  } else if (channels == 1) {
    const float* mono = pcm[0];
    for (; j + 8 <= samples; j += 8) {
      __m128i m = _mm_packs_epi32(FourSamplesToInt32(mono + j), FourSamplesToInt32(mono + j + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), m);
    }
  }
  for (int i = 0; i < channels; ++i) {
    const float* source = pcm[i];
    int16_t* dest = out + i + j * channels;
    for (long k = j; k < samples; ++k, dest += channels) *dest = FloatSampleToPcm16(source[k]);
  }
}
