// A thread with a stack of a given size, and how deep a call on it went: the
// benchmark's figure for a call's stack use on a player's thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32_api.h"

// Runs start(parameter) on a thread whose whole stack is `stack_bytes`,
// reserved as a player's own threads have it (not merely committed, which
// Windows would round up to the program's default), waits for it and
// returns its exit code: start's result or, where the system ends the
// thread of a crash and lets the process live on (Wine, on a stack
// overflow), the crash's code. -1 if no thread could start.
int64_t RunOnThreadWithStack(size_t stack_bytes, LPTHREAD_START_ROUTINE start, void* parameter);

// The stretch of the running thread's stack that FillUnusedStack filled:
// from just below the caller's frame down to a margin above the stack's end.
struct StackMark {
  uintptr_t top = 0;
  uintptr_t bottom = 0;
};

// Fills the unused part of this thread's stack with a pattern. The caller
// makes the call it measures next, from the same function, then asks
// StackUsedSince; the first fill also commits the pages, so that a second
// one changes no memory figure. A mark of 0s where the stack's bounds are
// not known: nothing was filled.
StackMark FillUnusedStack();
// Bytes below mark.top written since the fill; mark.top - mark.bottom if
// the whole stretch was.
size_t StackUsedSince(const StackMark& mark);
