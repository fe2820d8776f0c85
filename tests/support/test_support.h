// Shared pieces of the test suites: fixtures, and the session every suite
// drives the plug-in with, failing the test where the plug-in will not start.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_services.h"
#include "host/info_report.h"
#include "host/plugin_module.h"
#include "host/read_file.h"
#include "host/session.h"

// A hung plug-in fails the test instead of hanging the run.
constexpr DWORD kPlaybackTimeoutMs = 30000;

std::string FixturePath(const char* name);
std::vector<unsigned char> FixtureBytes(const char* name);

// A session over the default module, initialised at once.
class PluginHarness : public Session {
 public:
  PluginHarness();

  using Session::Open;
  int OpenFixture(const char* fixture, HostStreamOptions options = {});
  bool WaitForEnd() { return Session::WaitForEnd(kPlaybackTimeoutMs); }
  // Blocks in order, with handle, position, length and size.
  std::vector<HostCall> Writes();
};

inline InfoReport ReportOf(PluginHarness& harness) { return ReportOf(&harness.instance); }
