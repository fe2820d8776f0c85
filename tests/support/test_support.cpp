/*
 * Support code that lets tests run the plug-in from the host side and see when its threads are
 * gone. A body handed to a host thread is joined on destruction, under a time limit. Thread
 * endings travel through a thread-local list of shared events, set by that list's destructor.
 * Sessions all use one lazily loaded module, and fixtures are read from disk into memory on each
 * request.
 */
#include "tests/support/test_support.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

HostThread::HostThread(std::function<void()> body, size_t stack_bytes) : body_(std::move(body)) {
  // The flag makes stack_bytes the reserved size; without it the value would only set the initial
  // commit. The thread may enter Run before this constructor returns, so body_ must already be
  // initialised.
  thread_ = CreateThread(nullptr, stack_bytes, Run, this, stack_bytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
  if (thread_ == nullptr) {
    fprintf(stderr, "cannot start a host thread\n");
    abort();
  }
}

HostThread::~HostThread() {
  if (WaitForSingleObject(thread_, kPlaybackTimeoutMs) != WAIT_OBJECT_0) {
    // What the body uses goes away with the test; it must not run on.
    fprintf(stderr, "a host thread is still waiting for the plug-in after %u ms\n",
            static_cast<unsigned>(kPlaybackTimeoutMs));
    abort();
  }
  CloseHandle(thread_);
}

DWORD WINAPI HostThread::Run(LPVOID self) {
  static_cast<HostThread*>(self)->body_();
  return 0;
}

struct ThreadEnd::Signal {
  // Manual reset, so a successful HasEnded does not consume the signal and later calls still
  // return true.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Signal() { CloseHandle(event); }
};

namespace {

// One per thread that was watched; the runtime destroys it as the thread
// exits, after the thread's own code has returned, and before a wait for the
// thread succeeds.
struct ExitSignals {
  // Shared ownership keeps each event open until the thread exits, even if its ThreadEnd is
  // destroyed first.
  std::vector<std::shared_ptr<ThreadEnd::Signal>> signals;
  ~ExitSignals() {
    for (const auto& signal : signals) SetEvent(signal->event);
  }
};
thread_local ExitSignals t_exit_signals;

}  // namespace

ThreadEnd::ThreadEnd() : signal_(std::make_shared<Signal>()) {}

void ThreadEnd::WatchThisThread() {
  std::vector<std::shared_ptr<Signal>>& signals = t_exit_signals.signals;
  // A service may call this once per block; the signal is still listed once.
  if (std::find(signals.begin(), signals.end(), signal_) == signals.end()) signals.push_back(signal_);
}

bool ThreadEnd::HasEnded() { return WaitForSingleObject(signal_->event, 0) == WAIT_OBJECT_0; }

std::string FixturePath(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::vector<unsigned char> FixtureBytes(const char* name) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(FixturePath(name).c_str(), &bytes)) {
    // Not fatal: the caller continues with whatever bytes holds.
    ADD_FAILURE() << "cannot read fixture " << name;
  }
  return bytes;
}

PluginModule& Plugin() {
  // The static initialiser runs once, even if threads race to the first call.
  static PluginModule* module = [] {
    auto* m = new PluginModule;
    if (!m->Load(ModulePathOr(PLUGIN_MODULE_PATH))) {
      fprintf(stderr, "%s\n", m->error().c_str());
      exit(2);
    }
    return m;
  }();
  return *module;
}

PluginHarness::PluginHarness() : Session(Plugin()) { EXPECT_TRUE(Initialise()); }

int PluginHarness::OpenFixture(const char* fixture, HostStreamOptions options) {
  return Open(FixtureBytes(fixture), options, fixture);
}

std::vector<HostCall> PluginHarness::Writes() {
  std::vector<HostCall> writes;
  for (const HostCall& call : host.Calls()) {
    if (call.kind == HostCallKind::kOutputWrite) writes.push_back(call);
  }
  return writes;
}
