// The hardening of the shipped DLL at work, in a test-only DLL built and
// linked the same way (tests/hardening/): the stack guard is seeded afresh
// at each load, and deliberate overflows stop the process at the hardening's
// trap instead of returning. Each overflow runs in a process of its own.
// 32-bit Windows only (the build adds it for win32).
#include <stdint.h>
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// overflow_runner.exe's exit codes.
constexpr DWORD kReturned = 0;
constexpr DWORD kTrappedInProbe = 3;

// The exit code of overflow_runner.exe EXPORT COUNT, or a failure text.
::testing::AssertionResult RunProbe(const std::string& name, unsigned count, DWORD* exit_code) {
  std::string command = "overflow_runner.exe " + name + " " + std::to_string(count);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return ::testing::AssertionFailure() << "cannot start " << command << ": error " << GetLastError();
  }
  DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0) return ::testing::AssertionFailure() << command << " did not end";
  return ::testing::AssertionSuccess();
}

struct OverflowCase {
  const char* name;    // of the test
  const char* probe;   // the export
  unsigned count;      // bytes copied into its 16-byte buffer
  DWORD exit_code;     // how overflow_runner ends
};

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(Overflow, StopsAtTheTrapOrReturns) {
  DWORD exit_code = 0xFFFFFFFF;
  ASSERT_TRUE(RunProbe(GetParam().probe, GetParam().count, &exit_code));
  EXPECT_EQ(exit_code, GetParam().exit_code)
      << "0 returned, 3 trapped in the probe, 4 another exception, 2 could not run";
}

// Each probe once within its buffer, so that a trap is the overflow's doing,
// and once past it.
INSTANTIATE_TEST_SUITE_P(Probes, Overflow,
                         ::testing::Values(OverflowCase{"StackInBounds", "ProbeStackCopy", 16, kReturned},
                                           OverflowCase{"StackPastTheBuffer", "ProbeStackCopy", 40,
                                                        kTrappedInProbe},
                                           OverflowCase{"FortifiedInBounds", "ProbeFortifiedCopy", 16,
                                                        kReturned},
                                           OverflowCase{"FortifiedOneBytePast", "ProbeFortifiedCopy", 17,
                                                        kTrappedInProbe}),
                         [](const ::testing::TestParamInfo<OverflowCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The guard of one load of the probe.
::testing::AssertionResult LoadAndReadGuard(uintptr_t* guard) {
  HMODULE probe = LoadLibraryA("overflow_probe.dll");
  if (probe == nullptr) return ::testing::AssertionFailure() << "cannot load overflow_probe.dll";
  using ReadGuard = uintptr_t (*)();
  auto read = reinterpret_cast<ReadGuard>(GetProcAddress(probe, "ProbeStackGuard"));
  if (read != nullptr) *guard = read();
  FreeLibrary(probe);
  if (read == nullptr) return ::testing::AssertionFailure() << "no ProbeStackGuard";
  return ::testing::AssertionSuccess();
}

TEST(StackGuard, IsRandomAtEachLoad) {
  uintptr_t first = 0, second = 0;
  ASSERT_TRUE(LoadAndReadGuard(&first));
  ASSERT_TRUE(LoadAndReadGuard(&second));
  // Unseeded, the guard stays 0; when the random source fails, the support
  // code falls back to a fixed terminator word, 0xFF0A0000.
  for (uintptr_t guard : {first, second}) {
    EXPECT_NE(guard, 0u);
    EXPECT_NE(guard, 0xFF0A0000u);
  }
  EXPECT_NE(first, second) << "the same guard in two loads: not random";
}

}  // namespace
