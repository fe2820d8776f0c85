// A monotonic clock with sub-microsecond resolution, for measuring.
#pragma once

// Seconds since an arbitrary fixed point; only differences mean anything.
double MonotonicSeconds();
