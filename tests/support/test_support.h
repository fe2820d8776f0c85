// Shared pieces of the test suites: the loaded module, fixtures, and a
// harness that binds one instance to the test host.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/host_services.h"
#include "tests/host/plugin_module.h"

// A hung plug-in fails the test instead of hanging the run.
constexpr DWORD kPlaybackTimeoutMs = 30000;

PluginModule& Plugin();
std::string FixturePath(const char* name);
std::vector<unsigned char> FixtureBytes(const char* name);

class PluginHarness {
 public:
  PluginHarness();
  ~PluginHarness();
  PluginHarness(const PluginHarness&) = delete;
  PluginHarness& operator=(const PluginHarness&) = delete;

  // SetFileName and Open over the given bytes; the result of Open.
  int Open(std::vector<unsigned char> bytes, HostStreamOptions options = {},
           const char* name = "stream.ogg");
  int OpenFixture(const char* fixture, HostStreamOptions options = {});
  bool WaitForEnd() { return host.WaitForClose(kPlaybackTimeoutMs); }
  int Close() { return instance.Close(&instance); }
  // Blocks in order, with handle, position, length and size.
  std::vector<HostCall> Writes();

  HostServices host;
  PluginInstance instance{};
};

// Fields of a StreamInfo as texts, for comparing.
struct InfoReport {
  int result = 0;
  std::string title, audio, format;
  intptr_t stereo = -1, length_ms = -1;
};
InfoReport ReportOf(PluginHarness& harness);
