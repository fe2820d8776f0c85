// Shared pieces of the test suites: fixtures, the session every suite drives
// the plug-in with (failing the test where the plug-in will not start), and
// events and threads for stepping the plug-in from the host side.
#pragma once

#include <functional>
#include <memory>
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

// The module under test: $PLUGIN_MODULE, else the one built here. Loaded
// once for the whole run and never unloaded; without it no suite can run,
// so one that cannot be loaded ends the run with the reason.
PluginModule& Plugin();

// A session over the module under test, initialised at once.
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

// A manual-reset event for stepping the decoding thread from the test: set
// from inside a host service, or waited for there.
class TestEvent {
 public:
  TestEvent() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TestEvent() { CloseHandle(event_); }
  TestEvent(const TestEvent&) = delete;
  TestEvent& operator=(const TestEvent&) = delete;
  void Set() { SetEvent(event_); }
  void Reset() { ResetEvent(event_); }
  // False after kPlaybackTimeoutMs: a hung plug-in fails the test.
  bool Wait() { return WaitForSingleObject(event_, kPlaybackTimeoutMs) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

// A host thread running one body, such as a call into the plug-in; the
// destructor waits for it, and ends the run if it hangs. stack_bytes, if
// not 0, is the thread's whole stack, as small as a host may give it.
class HostThread {
 public:
  explicit HostThread(std::function<void()> body, size_t stack_bytes = 0);
  ~HostThread();
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

 private:
  static DWORD WINAPI Run(LPVOID self);
  std::function<void()> body_;
  HANDLE thread_;
};

// Tells the host when a thread that called one of its services has ended:
// WatchThisThread() from inside a service, on that thread, and the signal is
// set as the thread exits, once it has left the plug-in for good. A test can
// thus check that the decoding thread is gone without asking the plug-in.
class ThreadEnd {
 public:
  ThreadEnd();
  void WatchThisThread();
  bool HasEnded();  // does not wait

  struct Signal;

 private:
  std::shared_ptr<Signal> signal_;  // shared with the watched thread's exit
};
