#include "platform/child_process.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int64_t ResidentBytesOf(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* status = fopen(path, "r");
  if (status == nullptr) return -1;
  int64_t bytes = -1;
  char line[256];
  long long value;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (sscanf(line, "VmRSS: %lld kB", &value) == 1) {
      bytes = value * 1024;
      break;
    }
  }
  fclose(status);
  return bytes;
}

}  // namespace

ChildOutcome RunThisProgram(const std::vector<std::string>& arguments, const ChildLimits& limits) {
  ChildOutcome outcome;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return outcome;
  self[n] = '\0';
  std::vector<char*> argv;
  argv.push_back(self);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  fflush(nullptr);  // or the child's copy of the buffers is written twice
  pid_t pid = fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    // No RLIMIT_CPU: with one set, the child's own process clock advances
    // only at the scheduler's ticks, and a short Open reads as no time.
    if (limits.resident_bytes > 0) {
      // The resident cap below is polled; the address space, at twice it, is
      // what stops a bomb that grows between two polls.
      rlim_t bytes = static_cast<rlim_t>(limits.resident_bytes) * 2;
      rlimit space = {bytes, bytes};
      setrlimit(RLIMIT_AS, &space);
    }
    // The running image itself, even if its file was rebuilt meanwhile.
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  outcome.kind = ChildOutcome::kExited;
  const double start = Now();
  bool over_memory = false, over_wall = false;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return ChildOutcome{};
    if (!over_memory && !over_wall) {
      int64_t resident = ResidentBytesOf(pid);
      if (limits.resident_bytes > 0 && resident > limits.resident_bytes) {
        over_memory = true;
        kill(pid, SIGKILL);
      } else if (limits.wall_seconds > 0 && Now() - start > limits.wall_seconds) {
        over_wall = true;
        kill(pid, SIGKILL);
      }
    }
    usleep(5000);
  }
  outcome.peak_resident_bytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status)) {
    outcome.code = static_cast<unsigned int>(WEXITSTATUS(status));
    return outcome;
  }
  int signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  outcome.code = static_cast<unsigned int>(signal_number);
  if (over_memory) {
    outcome.kind = ChildOutcome::kOverMemory;
  } else if (over_wall) {
    outcome.kind = ChildOutcome::kOverWall;
  } else {
    outcome.kind = ChildOutcome::kCrashed;
  }
  return outcome;
}

void EndQuietlyOnCrash() {
  rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}
