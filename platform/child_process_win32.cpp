#include "platform/child_process.h"

#include <windows.h>
#include <psapi.h>

namespace {

std::wstring Wide(const std::string& text) {
  int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count - 1));
  return wide;
}

// One argument as the C runtime's parser reads it back: in quotes, with the
// backslashes before a quote doubled.
void AppendQuoted(std::wstring* line, const std::wstring& argument) {
  line->push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(2 * backslashes, L'\\');
  line->push_back(L'"');
}

}  // namespace

ChildOutcome RunThisProgram(const std::vector<std::string>& arguments, const ChildLimits& limits) {
  ChildOutcome outcome;
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return outcome;
  std::wstring line;
  AppendQuoted(&line, self);
  for (const std::string& argument : arguments) {
    line.push_back(L' ');
    AppendQuoted(&line, Wide(argument));
  }
  // The processor-time limit of a job; where the system leaves it unenforced
  // the child's own limit still holds.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (limits.cpu_seconds > 0) {
      info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
      info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
          static_cast<LONGLONG>(limits.cpu_seconds * 1e7);
    }
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  fflush(nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &process)) {
    if (job != nullptr) CloseHandle(job);
    return outcome;
  }
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  outcome.kind = ChildOutcome::kExited;
  const ULONGLONG start = GetTickCount64();
  bool over_memory = false, over_wall = false;
  while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
    PROCESS_MEMORY_COUNTERS counters;
    if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
      int64_t peak = static_cast<int64_t>(counters.PeakWorkingSetSize);
      if (peak > outcome.peak_resident_bytes) outcome.peak_resident_bytes = peak;
      if (limits.resident_bytes > 0 && static_cast<int64_t>(counters.WorkingSetSize) > limits.resident_bytes &&
          !over_memory) {
        over_memory = true;
        TerminateProcess(process.hProcess, ERROR_NOT_ENOUGH_MEMORY);
      }
    }
    if (limits.wall_seconds > 0 && !over_wall &&
        static_cast<double>(GetTickCount64() - start) > limits.wall_seconds * 1000) {
      over_wall = true;
      TerminateProcess(process.hProcess, WAIT_TIMEOUT);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (job != nullptr) CloseHandle(job);
  outcome.code = code;
  if (over_memory) {
    outcome.kind = ChildOutcome::kOverMemory;
  } else if (over_wall) {
    outcome.kind = ChildOutcome::kOverWall;
  } else if (code == ERROR_NOT_ENOUGH_QUOTA) {
    outcome.kind = ChildOutcome::kOverCpu;  // the job's limit
  } else if (code >= 0xC0000000u) {
    outcome.kind = ChildOutcome::kCrashed;  // an exception's code
  }
  return outcome;
}

namespace {

// Ends the process with the exception's code, as Windows does once no
// debugger takes it; Wine would start its debugger first, and after a stack
// overflow on a thread other than the first end that thread alone.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void EndQuietlyOnCrash() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithExceptionCode);
}
