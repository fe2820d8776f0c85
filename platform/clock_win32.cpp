/*
 * Scales Windows' integer time counts, performance-counter ticks and 100 ns processor-time units,
 * to seconds as doubles.
 */
#include "platform/clock.h"

#include <stdint.h>
#include <windows.h>

double MonotonicSeconds() {
  // GetTickCount moves in steps of 10-16 ms; the performance counter does not.
  static const double period = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * period;
}

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  // A FILETIME is two 32-bit halves; the high one is widened before the shift, or its bits would
  // be lost.
  auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns units
}
