/*
 * Fills ProcessStats from /proc and the C library's allocator; a figure whose /proc source cannot
 * be read keeps its -1.
 */
#include "platform/process_stats.h"

#include <dirent.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

ProcessStats ReadProcessStats() {
  ProcessStats stats;
  if (FILE* status = fopen("/proc/self/status", "r")) {
    char line[256];
    long long value;
    while (fgets(line, sizeof line, status) != nullptr) {
      // The kernel gives kB, so 2048 becomes 2097152 bytes; a line with another label matches
      // nothing and is passed over.
      if (sscanf(line, "VmRSS: %lld kB", &value) == 1) stats.resident_bytes = value * 1024;
      else if (sscanf(line, "VmHWM: %lld kB", &value) == 1) stats.peak_resident_bytes = value * 1024;
      else if (sscanf(line, "RssAnon: %lld kB", &value) == 1) stats.private_bytes = value * 1024;
      else if (sscanf(line, "VmData: %lld kB", &value) == 1) stats.committed_bytes = value * 1024;
      else if (sscanf(line, "Threads: %lld", &value) == 1) stats.threads = static_cast<int>(value);
    }
    fclose(status);
  }
  if (DIR* descriptors = opendir("/proc/self/fd")) {
    int count = 0;
    while (const dirent* entry = readdir(descriptors)) {
      // Skips the . and .. entries.
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(descriptors);
    stats.handles = count - 1;  // not the one reading the folder
  }
  struct mallinfo2 heap = mallinfo2();
  // hblkhd adds the large blocks that were mapped on their own, which uordblks leaves out.
  stats.heap_in_use_bytes = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
  return stats;
}
