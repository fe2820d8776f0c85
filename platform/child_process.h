// A copy of the running program in a process of its own, under caps, for the
// benchmark's hostile inputs: a crash or a memory bomb there ends the child,
// not the program that started it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ChildLimits {
  // The child is stopped once its resident size passes this.
  int64_t resident_bytes = 0;
  // The system's own limit on the child's processor time, a backstop for a
  // child that keeps its own, a little below: a job's limit on Windows; none
  // on Linux, where RLIMIT_CPU makes the child's process clock advance only
  // at the scheduler's ticks.
  double cpu_seconds = 0;
  // For a child that waits forever.
  double wall_seconds = 0;
};

struct ChildOutcome {
  enum Kind {
    kNotStarted,
    kExited,      // code: its exit code
    kCrashed,     // code: the signal, or the exception's code
    kOverCpu,     // stopped by the system's processor-time limit (Windows)
    kOverMemory,  // stopped at ChildLimits::resident_bytes
    kOverWall,    // stopped at ChildLimits::wall_seconds
  };
  Kind kind = kNotStarted;
  unsigned int code = 0;
  int64_t peak_resident_bytes = -1;  // -1: not known
};

// Runs this program with these arguments and waits for it. Its standard
// streams are this one's.
ChildOutcome RunThisProgram(const std::vector<std::string>& arguments, const ChildLimits& limits);

// In the child: a crash ends the process at once with its signal or code,
// without a core file, a dialog or a debugger.
void EndQuietlyOnCrash();
