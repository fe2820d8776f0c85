#include "fuzz/run_budget.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "fuzz/fuzz_checks.h"

namespace {

// Measured under ASan and UBSan: decoding costs 0.3 to 0.6 s of CPU per
// million samples over the whole run; a fixture spends at most a quarter of
// its budget (six48.ogg, 0.75 s of 3.1 s), and no seed or input of the
// committed corpus more than 43 % (2.3 s of 5.3 s). Runs that decode no
// audio spend at most 0.2 s, but for a setup within the decoder's budget: a
// run sets a link up in each of its decoders, and one book of 2^18 entries,
// a third of that budget, costs 2.2 s here; a setup at the budget (about
// 0.15 s natively) would cost some 6 s.
constexpr double kBaseSeconds = 8.0;
constexpr double kSecondsPerKiB = 0.02;
constexpr double kSecondsPerMegasample = 1.0;
// How often the watchdog looks: a stall is reported this late at most.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

double CpuSeconds() { return static_cast<double>(clock()) / CLOCKS_PER_SEC; }

struct Watchdog {
  std::mutex lock;  // guards the fields below
  bool running = false;
  double started = 0;
  double allowed = 0;
  size_t stream_bytes = 0;
  const char* stage = "";

  Watchdog() { std::thread([this] { Watch(); }).detach(); }

  [[noreturn]] void Watch() {
    for (;;) {
      std::this_thread::sleep_for(kPollInterval);
      std::lock_guard<std::mutex> hold(lock);
      if (!running) continue;
      const double spent = CpuSeconds() - started;
      if (spent > allowed) {
        FuzzFailf("run over its CPU budget: %.1f s spent, %.1f s allowed for a stream of %zu bytes, in %s",
                  spent, allowed, stream_bytes, stage);
      }
    }
  }
};

Watchdog& TheWatchdog() {
  static Watchdog* watchdog = new Watchdog;  // its thread runs for the whole process
  return *watchdog;
}

}  // namespace

double RunBudget::SecondsFor(size_t stream_bytes) {
  return kBaseSeconds + kSecondsPerKiB * static_cast<double>(stream_bytes) / 1024;
}

RunBudget::RunBudget(size_t stream_bytes) {
  Watchdog& watchdog = TheWatchdog();
  std::lock_guard<std::mutex> hold(watchdog.lock);
  watchdog.running = true;
  watchdog.started = CpuSeconds();
  watchdog.allowed = SecondsFor(stream_bytes);
  watchdog.stream_bytes = stream_bytes;
  watchdog.stage = "the start";
}

RunBudget::~RunBudget() {
  Watchdog& watchdog = TheWatchdog();
  std::lock_guard<std::mutex> hold(watchdog.lock);
  watchdog.running = false;
  // For setting the figures above: what each run spent of what it had.
  static const bool report = getenv("FUZZ_BUDGET_REPORT") != nullptr;
  if (report) {
    fprintf(stderr, "run budget: %.3f s spent of %.3f s for a stream of %zu bytes\n",
            CpuSeconds() - watchdog.started, watchdog.allowed, watchdog.stream_bytes);
  }
}

void RunBudget::Decoded(long samples) {
  Watchdog& watchdog = TheWatchdog();
  std::lock_guard<std::mutex> hold(watchdog.lock);
  if (watchdog.running && samples > 0) watchdog.allowed += kSecondsPerMegasample * static_cast<double>(samples) / 1e6;
}

void RunBudget::Stage(const char* stage) {
  Watchdog& watchdog = TheWatchdog();
  std::lock_guard<std::mutex> hold(watchdog.lock);
  watchdog.stage = stage;
}
