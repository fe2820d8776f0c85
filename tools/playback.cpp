#include "tools/playback.h"

#include <stdio.h>

#include <memory>
#include <utility>

#include "platform/console.h"
#include "tests/host/host_services.h"
#include "tools/exit_codes.h"
#include "tools/info_report.h"
#include "tools/progress.h"
#include "tools/session.h"
#include "tools/watchdog.h"
#include "tools/wav_output.h"

namespace {

// How long the plug-in may go without a single host call.
constexpr DWORD kStallLimitMs = 20000;
// The main thread wakes this often; it bounds the progress refresh rate.
constexpr DWORD kRefreshMs = 100;

// Report lines made on the decoding thread, printed by the main thread so
// that they never cut through the progress line.
class LineQueue {
 public:
  LineQueue() { InitializeCriticalSection(&lock_); }
  ~LineQueue() { DeleteCriticalSection(&lock_); }
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  void Push(const std::vector<std::string>& lines) {
    EnterCriticalSection(&lock_);
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    LeaveCriticalSection(&lock_);
  }
  std::vector<std::string> TakeAll() {
    EnterCriticalSection(&lock_);
    std::vector<std::string> lines = std::move(lines_);
    lines_.clear();
    LeaveCriticalSection(&lock_);
    return lines;
  }

 private:
  CRITICAL_SECTION lock_;
  std::vector<std::string> lines_;
};

// The live line on a terminal: redrawn in place, erased before other output.
class ProgressLine {
 public:
  void Draw(const std::string& text) {
    fprintf(stderr, "\r%s", text.c_str());
    if (text.size() < width_) fprintf(stderr, "%*s", static_cast<int>(width_ - text.size()), "");
    // Back to the end of the text, so a terminal cursor sits after it.
    if (text.size() < width_) fprintf(stderr, "\r%s", text.c_str());
    width_ = text.size();
    fflush(stderr);
  }
  void Erase() {
    if (width_ == 0) return;
    fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    fflush(stderr);
    width_ = 0;
  }
  void End() {
    if (width_ == 0) return;
    fputc('\n', stderr);
    fflush(stderr);
    width_ = 0;
  }

 private:
  size_t width_ = 0;
};

void PrintLines(FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) fprintf(to, "%s\n", line.c_str());
  fflush(to);
}

}  // namespace

int PlayFile(PluginModule& module, const Options& options, const std::string& path,
             std::vector<unsigned char> bytes) {
  const bool wav_to_stdout = options.output == "-";
  FILE* report = wav_to_stdout ? stderr : stdout;
  const bool live = !options.quiet && IsTerminal(stderr);

  HostServices host;
  host.keep_pcm = false;  // the PCM goes to the WAV as it comes
  Progress progress;
  LineQueue lines;
  InfoChanges changes;
  std::unique_ptr<WavOutput> wav;
  if (!options.output.empty()) {
    wav = std::make_unique<WavOutput>(options.output, options.quiet ? nullptr : stderr);
  }
  Watchdog watchdog(kStallLimitMs, [&host] { return host.ReadCalls(); });
  // Last, so that it closes the playback before what the services use goes away.
  Session session(module, host);

  // These run on the decoding thread, inside the plug-in's lock: they never
  // wait for the main thread.
  host.on_open = [&](int rate, int channels) {
    watchdog.Touch();
    progress.OnOpen(rate, channels);
    if (wav) {
      Watchdog::HostWork busy(&watchdog);
      wav->Open(rate, channels);
    }
  };
  host.on_write = [&](const OutputBlock& block) {
    watchdog.Touch();
    progress.OnBlock(block);
    if (wav) {
      Watchdog::HostWork busy(&watchdog);
      wav->Write(block.pcm, block.byte_count > 0 ? static_cast<size_t>(block.byte_count) : 0);
    }
  };
  host.on_notify = [&] {
    watchdog.Touch();
    if (options.quiet) return;
    // The plug-in's lock is re-entrant, so asking from inside its own call is safe.
    InfoFields fields;
    if (ReadInfo(session.instance(), &fields)) lines.Push(changes.Update(fields));
  };

  watchdog.Arm("starting the plug-in");
  int code = session.Start();
  if (code != kExitOk) return code;
  watchdog.Arm("opening the stream");
  DWORD started = GetTickCount();
  code = session.Open(path, std::move(bytes), !options.stream, options.has_seek, options.seek_ms);
  if (code != kExitOk) return code;

  watchdog.Arm("playing");
  ProgressLine line;
  bool finished = false;
  while (!finished) {
    finished = host.WaitForClose(kRefreshMs);
    std::vector<std::string> new_lines = lines.TakeAll();
    if (!new_lines.empty()) {
      line.Erase();
      PrintLines(report, new_lines);
    }
    if (live) line.Draw(FormatProgressLine(progress.Take()));
    // Nothing more can be written; stop rather than decode for nothing.
    if (wav && wav->failed()) break;
  }
  double elapsed = (GetTickCount() - started) / 1000.0;

  watchdog.Arm("closing the stream");
  session.Close();
  watchdog.Arm("shutting the plug-in down");
  session.Shutdown();
  watchdog.Arm(nullptr);
  // Anything the last notifications said.
  std::vector<std::string> last_lines = lines.TakeAll();
  if (!last_lines.empty()) {
    line.Erase();
    PrintLines(report, last_lines);
  }
  line.End();

  if (wav) {
    if (!wav->Finish()) {
      Complain("%s", wav->error().c_str());
      return kExitFailure;
    }
    if (wav->paths().empty() && !options.quiet) {
      Complain("the stream holds no audio; nothing written to %s", options.output.c_str());
    }
  }
  if (!live && !options.quiet) {
    ProgressSnapshot total = progress.Take();
    double speed = total.seconds / (elapsed > 0.001 ? elapsed : 0.001);
    fprintf(stderr,
            "plughost: played %.3f s of audio: %lld blocks, %lld bytes in %.2f s, %.1fx real time\n",
            total.seconds, static_cast<long long>(total.blocks),
            static_cast<long long>(total.bytes), elapsed, speed);
  }
  return kExitOk;
}

int ShowInfo(PluginModule& module, const Options& options, const std::string& path,
             std::vector<unsigned char> bytes) {
  HostServices host;
  // Open starts the decoding thread; what it delivers before Close is dropped.
  host.keep_pcm = false;
  Watchdog watchdog(kStallLimitMs, [&host] { return host.ReadCalls(); });
  Session session(module, host);
  watchdog.Arm("starting the plug-in");
  int code = session.Start();
  if (code != kExitOk) return code;
  watchdog.Arm("opening the stream");
  code = session.Open(path, std::move(bytes), !options.stream, false, 0);
  if (code != kExitOk) return code;

  InfoFields fields;
  bool reported = ReadInfo(session.instance(), &fields);
  watchdog.Arm("closing the stream");
  session.Close();
  watchdog.Arm("shutting the plug-in down");
  session.Shutdown();
  watchdog.Arm(nullptr);
  if (!reported) {
    Complain("%s: the plug-in reports nothing about the stream (GetInfo returned 0)",
             path.c_str());
    return kExitFailure;
  }
  PrintLines(stdout, FullReport(fields));
  return kExitOk;
}
