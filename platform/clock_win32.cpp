#include "platform/clock.h"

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
