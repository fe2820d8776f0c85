// The fill and the scan of thread_stack.h, shared by both systems; each
// gives the lowest usable address of the running thread's stack.
#pragma once

#include "platform/thread_stack.h"

namespace thread_stack {

// The lowest address of the running thread's stack.
uintptr_t StackEnd();

// Left alone above the stack's end: the system's guard pages, and the pages
// a fault handler needs there.
constexpr uintptr_t kEndMargin = uintptr_t{64} << 10;
constexpr uint32_t kPattern = 0x5AC3E17Du;

// Not inlined, so that its frame lies below the caller's and the stretch
// filled below its own: the measured call starts from the caller's frame,
// above the stretch, as does the scan.
__attribute__((noinline)) inline StackMark Fill() {
  volatile char here = 0;
  StackMark mark;
  uintptr_t end = StackEnd();
  // Well below this frame, which the fill's own loop stays within.
  uintptr_t top = (reinterpret_cast<uintptr_t>(&here) - 1024) & ~uintptr_t{15};
  if (end == 0 || end + kEndMargin >= top) return mark;  // not known: nothing filled
  mark.bottom = (end + kEndMargin + 15) & ~uintptr_t{15};
  mark.top = top;
  // Downwards, page by page, as the stack grows: Windows commits a stack's
  // pages one guard page at a time.
  for (uintptr_t p = mark.top - 4; p >= mark.bottom; p -= 4) *reinterpret_cast<volatile uint32_t*>(p) = kPattern;
  return mark;
}

__attribute__((noinline)) inline size_t UsedSince(const StackMark& mark) {
  for (uintptr_t p = mark.bottom; p < mark.top; p += 4) {
    if (*reinterpret_cast<volatile uint32_t*>(p) != kPattern) return mark.top - p;
  }
  return 0;
}

}  // namespace thread_stack
