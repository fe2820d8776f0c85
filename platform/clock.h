// A monotonic clock with sub-microsecond resolution, for measuring.
#pragma once

// Seconds since an arbitrary fixed point; only differences mean anything.
double MonotonicSeconds();

// Processor time used so far by every thread of this process, in seconds;
// unlike the wall clock it does not count time spent waiting for a core.
double ProcessCpuSeconds();
