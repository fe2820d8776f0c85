// A test-only DLL built and linked with the shipped DLL's hardening, holding
// deliberate overflows of a 16-byte buffer: the hardening must stop each one
// before the function returns.
#include <stdint.h>
#include <string.h>

#define PROBE_EXPORT extern "C" __attribute__((dllexport))

// Defined by the stack protector's support code, seeded when the DLL loads.
extern "C" uintptr_t __stack_chk_guard;

namespace {

// The compiler cannot see which object the pointer names, so no fortified
// copy checks this write: only the stack guard can catch it.
__attribute__((noinline)) void CopyThroughHiddenPointer(unsigned char* volatile* to,
                                                        const unsigned char* from, unsigned count) {
  unsigned char* target = *to;
  for (unsigned i = 0; i < count; ++i) target[i] = from[i];
}

}  // namespace

PROBE_EXPORT uintptr_t ProbeStackGuard() { return __stack_chk_guard; }

// Copies count bytes into a local 16-byte buffer, unchecked; returns their sum.
PROBE_EXPORT int ProbeStackCopy(const unsigned char* from, unsigned count) {
  unsigned char buffer[16];
  unsigned char* volatile hidden = buffer;
  CopyThroughHiddenPointer(&hidden, from, count);
  int sum = 0;
  for (unsigned i = 0; i < count && i < sizeof buffer; ++i) sum += buffer[i];
  return sum;
}

// memcpy into a local 16-byte buffer whose size the compiler knows, in a
// function without a stack guard: only the fortified memcpy can catch it.
PROBE_EXPORT __attribute__((no_stack_protector)) int ProbeFortifiedCopy(const unsigned char* from,
                                                                        unsigned count) {
  unsigned char buffer[16];
  memcpy(buffer, from, count);
  int sum = 0;
  for (unsigned i = 0; i < count && i < sizeof buffer; ++i) sum += buffer[i];
  return sum;
}
