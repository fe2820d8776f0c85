/*
 * Runs a routine on a Win32 thread with a reserved stack, and finds the running stack's low end by
 * querying the memory that holds a local variable.
 */
#include "platform/thread_stack.h"

#include "platform/thread_stack_common.h"

namespace thread_stack {

// The stack's reservation begins at its lowest page.
uintptr_t StackEnd() {
  volatile char here = 0;
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(const_cast<char*>(&here), &region, sizeof region) == 0) return 0;
  return reinterpret_cast<uintptr_t>(region.AllocationBase);
}

}  // namespace thread_stack

int64_t RunOnThreadWithStack(size_t stack_bytes, LPTHREAD_START_ROUTINE start, void* parameter) {
  HANDLE thread = CreateThread(nullptr, stack_bytes, start, parameter, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return -1;
  // The wait comes first because a running thread's exit code reads as STILL_ACTIVE.
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  // Widened from unsigned, so a stack overflow's 0xC00000FD returns as 3221225725 and no code
  // equals -1.
  return code;
}

StackMark FillUnusedStack() { return thread_stack::Fill(); }
size_t StackUsedSince(const StackMark& mark) { return thread_stack::UsedSince(mark); }
