// Memory and thread figures of the running process, for the benchmark.
#pragma once

#include <stdint.h>

struct ProcessStats {
  int64_t resident_bytes = -1;       // pages in memory now
  int64_t peak_resident_bytes = -1;  // the most pages in memory so far
  int64_t private_bytes = -1;        // committed memory of this process alone
  int64_t heap_in_use_bytes = -1;    // bytes in live heap blocks
  int threads = -1;
};

ProcessStats ReadProcessStats();
