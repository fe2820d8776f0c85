// Calls one export of the overflow probe in a process of its own and says
// how the call ended, in its exit code:
//   overflow_runner.exe EXPORT COUNT
//   0  the export returned (its result on stdout)
//   3  it stopped at a trap instruction inside the probe: the hardening's
//      way of ending the process
//   4  another exception, or a trap elsewhere
//   2  usage or loading error
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

HMODULE g_probe = nullptr;

LONG WINAPI ReportException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const auto* at = static_cast<const unsigned char*>(record->ExceptionAddress);
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(at), &module);
  // ud2, what __builtin_trap compiles to.
  bool trap = record->ExceptionCode == EXCEPTION_ILLEGAL_INSTRUCTION && module == g_probe &&
              at[0] == 0x0F && at[1] == 0x0B;
  printf("%s: exception %08lx at %p\n", trap ? "trapped in the probe" : "other exception",
         record->ExceptionCode, record->ExceptionAddress);
  fflush(stdout);
  ExitProcess(trap ? 3 : 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: overflow_runner EXPORT COUNT\n");
    return 2;
  }
  unsigned count = static_cast<unsigned>(strtoul(argv[2], nullptr, 10));
  unsigned char bytes[256];
  if (count > sizeof bytes) return 2;
  for (unsigned i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(0x41 + i % 8);

  g_probe = LoadLibraryA("overflow_probe.dll");
  if (g_probe == nullptr) return 2;
  using Probe = int (*)(const unsigned char*, unsigned);
  auto probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(g_probe, argv[1])));
  if (probe == nullptr) return 2;
  SetUnhandledExceptionFilter(ReportException);
  printf("returned %d\n", probe(bytes, count));
  return 0;
}
