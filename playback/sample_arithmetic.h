// Arithmetic on sample counts taken from a file.
#pragma once

#include <stdint.h>

// Sample counts come from the file's granule positions, which may be
// anything: sums saturate and differences wrap instead of overflowing.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

inline int64_t WrappingSubtract(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
