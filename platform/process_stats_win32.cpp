/*
 * Gathers the process's memory, handle, heap and thread figures from separate Windows services.
 * ReadProcessStats takes the memory counters in one call, then asks a helper for each remaining
 * figure. A failed memory query leaves its fields at -1, and the rest are still gathered.
 */
#include "platform/process_stats.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace {

int ThreadsOfThisProcess() {
  // A thread snapshot covers the whole system, whatever process id is passed, so the owner is
  // checked below.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

int64_t HeapBytesInUse() {
  HANDLE heaps[64];
  DWORD count = GetProcessHeaps(64, heaps);
  // A count above 64 means the array was too small, so no total is given.
  if (count == 0 || count > 64) return -1;
  int64_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    // The lock keeps other threads from changing the heap during the walk; a heap that cannot be
    // locked adds nothing.
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry;
    // A null lpData starts the walk at the heap's first entry.
    entry.lpData = nullptr;
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

// GetProcessHandleCount where the system keeps the count; Wine answers 0,
// so otherwise every handle value is probed: Windows and Wine both hand out
// the lowest free one, so the live handles lie below the first long gap.
int HandlesOfThisProcess() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
  int found = 0;
  int misses = 0;
  // Handle values are multiples of 4; 1024 misses in a row, a gap of 4096 in value, end the
  // search.
  for (uintptr_t value = 4; misses < 1024; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++found;
      misses = 0;
    } else {
      ++misses;
    }
  }
  return found;
}

}  // namespace

ProcessStats ReadProcessStats() {
  ProcessStats stats;
  PROCESS_MEMORY_COUNTERS_EX counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    stats.resident_bytes = static_cast<int64_t>(counters.WorkingSetSize);
    stats.peak_resident_bytes = static_cast<int64_t>(counters.PeakWorkingSetSize);
    stats.private_bytes = static_cast<int64_t>(counters.PrivateUsage);
    stats.committed_bytes = static_cast<int64_t>(counters.PagefileUsage);
  }
  stats.handles = HandlesOfThisProcess();
  stats.heap_in_use_bytes = HeapBytesInUse();
  stats.threads = ThreadsOfThisProcess();
  return stats;
}
