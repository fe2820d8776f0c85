// Memory and thread figures of the running process, for the benchmark.
#pragma once

#include <stdint.h>

struct ProcessStats {
  int64_t resident_bytes = -1;       // pages in memory now
  int64_t peak_resident_bytes = -1;  // the most pages in memory so far
  int64_t private_bytes = -1;        // committed memory of this process alone
  int64_t heap_in_use_bytes = -1;    // bytes in live heap blocks
  // Windows: the commit charge (PagefileUsage), which Wine keeps where it
  // leaves the private bytes unset; elsewhere the data segment (VmData).
  int64_t committed_bytes = -1;
  int threads = -1;
  int handles = -1;  // open handles (Windows) or file descriptors
};

ProcessStats ReadProcessStats();
