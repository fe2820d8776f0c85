/*
 * Runs a routine on a pthread with a chosen stack size, and reads the running thread's attributes
 * for the stack's low end that the shared fill and scan need.
 */
#include "platform/thread_stack.h"

#include <pthread.h>

#include "platform/thread_stack_common.h"

namespace thread_stack {

uintptr_t StackEnd() {
  pthread_attr_t attr;
  // Stays null when the attributes can't be read; Fill takes the resulting 0 as unknown bounds and
  // fills nothing.
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  return reinterpret_cast<uintptr_t>(low);
}

}  // namespace thread_stack

namespace {

struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  void* parameter;
};

void* RunStart(void* argument) {
  auto* thread = static_cast<ThreadStart*>(argument);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(thread->start(thread->parameter)));
}

}  // namespace

// A crash here ends the process, so the result is always start's.
int64_t RunOnThreadWithStack(size_t stack_bytes, LPTHREAD_START_ROUTINE start, void* parameter) {
  // The new thread reads this from the caller's stack, so the function must not return before the
  // join.
  ThreadStart thread_start = {start, parameter};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, RunStart, &thread_start);
  pthread_attr_destroy(&attr);
  if (error != 0) return -1;
  void* result = nullptr;
  pthread_join(thread, &result);
  // The DWORD travelled widened inside the pointer: 0xFFFFFFFF comes back as 4294967295, distinct
  // from the -1 for no thread.
  return static_cast<int64_t>(static_cast<DWORD>(reinterpret_cast<uintptr_t>(result)));
}

StackMark FillUnusedStack() { return thread_stack::Fill(); }
size_t StackUsedSince(const StackMark& mark) { return thread_stack::UsedSince(mark); }
