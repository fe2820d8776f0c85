// Shared pieces of the test suites: the loaded module, fixtures, and a
// harness that binds one instance to the test host.
#pragma once

#include <functional>
#include <memory>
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

// A manual-reset event for stepping the decoding thread from the test: set
// from inside a host service, or waited for there.
class TestEvent {
 public:
  TestEvent() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TestEvent() { CloseHandle(event_); }
  TestEvent(const TestEvent&) = delete;
  TestEvent& operator=(const TestEvent&) = delete;
  void Set() { SetEvent(event_); }
  // False after kPlaybackTimeoutMs: a hung plug-in fails the test.
  bool Wait() { return WaitForSingleObject(event_, kPlaybackTimeoutMs) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

// A host thread running one body, such as a call into the plug-in; the
// destructor waits for it, and ends the run if it hangs.
class HostThread {
 public:
  explicit HostThread(std::function<void()> body);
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

// Fields of a StreamInfo as texts, for comparing.
struct InfoReport {
  int result = 0;
  std::string title, audio, format;
  intptr_t stereo = -1, length_ms = -1;
};
InfoReport ReportOf(PluginHarness& harness);
