#include "tools/plughost/playback.h"

#include <stdio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "host/host_services.h"
#include "host/info_report.h"
#include "host/locked.h"
#include "host/realtime_output.h"
#include "host/session.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "tools/plughost/exit_codes.h"
#include "tools/plughost/info_lines.h"
#include "tools/plughost/progress.h"
#include "tools/plughost/text.h"
#include "tools/plughost/watchdog.h"
#include "tools/plughost/wav_output.h"

namespace {

// How long the plug-in may go without a single host call.
constexpr DWORD kStallLimitMs = 20000;
// The main thread wakes this often; it bounds the progress refresh rate.
constexpr DWORD kRefreshMs = 100;
// How far the arrow keys seek with --realtime.
constexpr int kSeekStepMs = 10000;
// What the shell reports for a program ended by Ctrl-C (128 + SIGINT).
constexpr int kExitInterrupted = 130;

// Lines made on the decoding thread, printed by the main thread so that they
// never cut through the progress line.
class LineQueue {
 public:
  void Push(FILE* to, const std::vector<std::string>& lines) {
    Locked hold(lock_);
    for (const std::string& line : lines) lines_.push_back({to, line});
  }
  // Prints what has come so far, in order, without holding the lock.
  void PrintAll() {
    std::vector<std::pair<FILE*, std::string>> lines;
    {
      Locked hold(lock_);
      lines = std::move(lines_);
      lines_.clear();
    }
    for (const auto& [to, line] : lines) Print(to, line + "\n");
  }
  bool Empty() {
    Locked hold(lock_);
    return lines_.empty();
  }

 private:
  HostLock lock_;
  std::vector<std::pair<FILE*, std::string>> lines_;
};

// The live line on a terminal: redrawn in place, erased before other output.
class ProgressLine {
 public:
  void Draw(const std::string& text) {
    // Spaces wipe what a longer previous text left; then back to the end of the text.
    size_t wipe = text.size() < shown_.size() ? shown_.size() - text.size() : 0;
    fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(wipe), "");
    if (wipe > 0) fprintf(stderr, "\r%s", text.c_str());
    fflush(stderr);
    shown_ = text;
    last_ = text;
  }
  void Erase() {
    if (shown_.empty()) return;
    fprintf(stderr, "\r%*s\r", static_cast<int>(shown_.size()), "");
    fflush(stderr);
    shown_.clear();
  }
  // Leaves the last state on screen and moves on to a new line.
  void End() {
    if (last_.empty()) return;
    if (shown_.empty()) Draw(last_);
    fputc('\n', stderr);
    fflush(stderr);
    shown_.clear();
    last_.clear();
  }

 private:
  std::string shown_;  // on screen now
  std::string last_;   // drawn last, even if erased since
};

void PrintLines(FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Print(to, line + "\n");
}

// Query and Initialise, as the player starts a plug-in; an exit code, with
// the failure reported.
int Start(Session& session) {
  if (session.module.Query() == nullptr) {
    Complain("the plug-in's Query returned no descriptor");
    return kExitBadModule;
  }
  if (!session.Initialise()) {
    Complain("the plug-in's Initialise failed");
    return kExitBadModule;
  }
  return kExitOk;
}

// SetFileName, the Seek if asked, and Open over the file's bytes.
int Open(Session& session, const Options& options, const std::string& path,
         std::vector<unsigned char> bytes, bool seek) {
  HostStreamOptions stream;
  stream.seekable = !options.stream;
  std::optional<unsigned int> seek_ms;
  // A request made before Open is applied before the first block is decoded.
  if (seek && options.has_seek) seek_ms = options.seek_ms;
  // A player hands the plug-in the name in the ANSI code page; it serves only
  // as the title of a stream without comments.
  const std::string name = Utf8ToAnsi(path);
  if (session.Open(std::move(bytes), stream, name.c_str(), seek_ms) == 0) {
    Complain("%s: the plug-in refuses the stream (not Ogg Vorbis?)", path.c_str());
    return kExitRefused;
  }
  return kExitOk;
}

// Says when the plug-in has ignored the seek asked for: the first block
// then starts before the target. Fed on the decoding thread.
class SeekCheck {
 public:
  explicit SeekCheck(const Options& options)
      : wanted_(options.has_seek && options.seek_ms > 0), target_ms_(options.seek_ms) {}

  void OnOpen(int rate, int channels) {
    rate_ = rate;
    channels_ = channels > 0 ? channels : 1;
  }
  // The line to print, once; empty when there is nothing to say.
  std::string OnBlock(const OutputBlock& block) {
    if (!wanted_ || done_) return std::string();
    done_ = true;
    // A block's position is where it ends.
    double block_ms = rate_ > 0 ? 1000.0 * block.byte_count / (2.0 * channels_ * rate_) : 0;
    double start_ms = block.position_ms - block_ms;
    // A seek taken starts within a millisecond or two of the target.
    if (start_ms + 2 >= target_ms_) return std::string();
    std::string text = "seek to " + std::to_string(target_ms_) + " ms ignored: ";
    if (block.length_ms <= 0) return text + "the stream cannot seek";
    return text + "the stream is " + std::to_string(block.length_ms) + " ms long";
  }

 private:
  bool wanted_;
  uint32_t target_ms_;
  bool done_ = false;
  int rate_ = 0;
  int channels_ = 1;
};

// The line that ends a run whose stderr is not a terminal.
void PrintSummary(const ProgressSnapshot& total, double elapsed) {
  double speed = total.seconds / (elapsed > 0.001 ? elapsed : 0.001);
  char text[512];
  if (total.links > 1) {
    // The plug-in gives each link's length, never the whole stream's.
    snprintf(text, sizeof text,
             "plughost: played %.3f s of audio in all, over %d links, %lld blocks, %lld bytes in "
             "%.2f s, %.1fx real time\n",
             total.seconds, total.links, static_cast<long long>(total.blocks),
             static_cast<long long>(total.bytes), elapsed, speed);
  } else {
    std::string length = total.length_ms > 0 ? std::to_string(total.length_ms) + " ms" : "unknown";
    snprintf(text, sizeof text,
             "plughost: played %.3f s of audio, length %s, %lld blocks, %lld bytes in %.2f s, "
             "%.1fx real time\n",
             total.seconds, length.c_str(), static_cast<long long>(total.blocks),
             static_cast<long long>(total.bytes), elapsed, speed);
  }
  Print(stderr, text);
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
    std::function<void(const std::string&)> note;
    if (!options.quiet) {
      note = [&lines](const std::string& text) { lines.Push(stderr, {"plughost: " + text}); };
    }
    wav = std::make_unique<WavOutput>(options.output, path, note);
  }
  Watchdog watchdog(kStallLimitMs, [&host] { return host.ReadCalls(); });
  // A player's sound buffer, drained at real-time pace: OutputWrite waits for
  // room, and for as long as the user pauses.
  std::unique_ptr<RealtimeOutput> realtime;
  if (options.realtime) realtime = std::make_unique<RealtimeOutput>();
  std::atomic<int> position_ms{0};
  // Last, so that it closes the playback before what the services use goes away.
  Session session(module, host);

  // The plug-in ignores a seek past the end, or in a stream that cannot
  // seek, and plays from the start: said once the first block shows it.
  SeekCheck seek_check(options);

  // These run on the decoding thread, inside the plug-in's lock: they never
  // wait for the main thread.
  host.on_open = [&](int rate, int channels) {
    watchdog.Touch();
    progress.OnOpen(rate, channels);
    seek_check.OnOpen(rate, channels);
    if (wav) {
      Watchdog::HostWork busy(&watchdog);
      wav->Open(rate, channels);
    }
    if (realtime) realtime->OnOpen(rate, channels);
  };
  host.on_write = [&](const OutputBlock& block) {
    watchdog.Touch();
    progress.OnBlock(block);
    std::string ignored = seek_check.OnBlock(block);
    if (!ignored.empty() && !options.quiet) lines.Push(stderr, {"plughost: " + ignored});
    if (wav) {
      Watchdog::HostWork busy(&watchdog);
      wav->Write(block.pcm, block.byte_count > 0 ? static_cast<size_t>(block.byte_count) : 0);
    }
    position_ms.store(block.position_ms);
    if (realtime) {
      // Waiting for the sound buffer (or a pause) is the host's own doing.
      Watchdog::HostWork busy(&watchdog);
      realtime->OnWrite(block);
    }
  };
  host.on_notify = [&] {
    watchdog.Touch();
    if (options.quiet) return;
    // The plug-in's lock is re-entrant, so asking from inside its own call is safe.
    InfoReport info = ReportOf(&session.instance);
    if (info.result == 1) lines.Push(report, changes.Update(info));
  };

  watchdog.Arm("starting the plug-in");
  int code = Start(session);
  if (code != kExitOk) return code;
  if (wav && !wav->Create()) {
    Complain("%s", wav->error().c_str());
    return kExitFailure;
  }
  watchdog.Arm("opening the stream");
  DWORD started = GetTickCount();
  code = Open(session, options, path, std::move(bytes), true);
  if (code != kExitOk) {
    if (wav) wav->Discard();
    return code;
  }

  watchdog.Arm("playing");
  ProgressLine line;
  std::unique_ptr<KeyInput> keys;
  if (realtime) {
    keys = std::make_unique<KeyInput>();
    if (keys->active() && !options.quiet) {
      lines.Push(stderr, {"plughost: space pauses and resumes, left and right seek 10 s, q stops"});
    }
  }
  bool paused = false;
  // The last seek asked, until the blocks after it have come: keys pressed
  // in a row step on from there.
  int sought_ms = -1;
  int sought_at_write = 0;
  bool finished = false;
  bool interrupted = false;
  while (!finished) {
    if (keys && keys->active()) {
      // The UI thread of a player: it asks, seeks and pauses while the
      // decoding thread waits in OutputWrite.
      finished = host.WaitForClose(0);
      Key key = finished ? Key::kNone : keys->Read(kRefreshMs);
      if (key == Key::kQuit) break;
      // The terminal hands Ctrl-C over as a key while it reads keys.
      if (key == Key::kInterrupt) {
        interrupted = true;
        break;
      }
      if (key == Key::kSpace) {
        paused = !paused;
        realtime->Pause(paused);
      } else if (key == Key::kLeft || key == Key::kRight) {
        int step = key == Key::kLeft ? -kSeekStepMs : kSeekStepMs;
        bool landed = sought_ms < 0 || realtime->WritesStarted() > sought_at_write + 1;
        int target = (landed ? position_ms.load() : sought_ms) + step;
        sought_ms = target > 0 ? target : 0;
        sought_at_write = realtime->WritesStarted();
        // Asked first: emptied first, the buffer would let the decoding
        // thread fill it again from the old position.
        session.instance.Seek(&session.instance, static_cast<unsigned int>(sought_ms));
        realtime->Flush();
      }
    } else {
      finished = host.WaitForClose(kRefreshMs);
    }
    if (!lines.Empty()) {
      line.Erase();
      lines.PrintAll();
    }
    if (live) {
      int columns = TerminalColumns(stderr);
      const char paused_mark[] = "  [paused]";
      int room = paused ? columns - static_cast<int>(sizeof paused_mark - 1) : columns;
      line.Draw(FormatProgressLine(progress.Take(), room > 0 ? room : columns) + (paused ? paused_mark : ""));
    }
    // Nothing more can be written; stop rather than decode for nothing.
    if (wav && wav->failed()) break;
    // Close stops the decoding, and the WAV is finished with what came.
    if (Interrupted()) {
      interrupted = !finished;
      break;
    }
  }
  keys.reset();
  double elapsed = (GetTickCount() - started) / 1000.0;

  watchdog.Arm("closing the stream");
  // A stop before the end: the sound buffer lets the decoding thread go.
  if (realtime) realtime->Stop();
  session.Close();
  watchdog.Arm("shutting the plug-in down");
  session.Shutdown();
  watchdog.Arm(nullptr);
  // Anything the last notifications said.
  if (!lines.Empty()) {
    line.Erase();
    lines.PrintAll();
  }
  line.End();

  if (wav) {
    if (!wav->Finish()) {
      Complain("%s", wav->error().c_str());
      return kExitFailure;
    }
    if (wav->paths().empty() && !options.quiet && !interrupted) {
      Complain("the stream holds no audio; nothing written to %s", options.output.c_str());
    }
  }
  ProgressSnapshot total = progress.Take();
  if (interrupted) {
    std::string written;
    if (wav && !wav->paths().empty()) {
      written = "; " + (options.output == "-" ? std::string("the WAV on stdout") : wav->paths().back()) +
                " is complete up to there";
    }
    Complain("interrupted after %.3f s of audio%s", total.seconds, written.c_str());
    return kExitInterrupted;
  }
  if (!live && !options.quiet) PrintSummary(total, elapsed);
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
  int code = Start(session);
  if (code != kExitOk) return code;
  watchdog.Arm("opening the stream");
  code = Open(session, options, path, std::move(bytes), false);
  if (code != kExitOk) return code;

  InfoReport info = ReportOf(&session.instance);
  watchdog.Arm("closing the stream");
  session.Close();
  watchdog.Arm("shutting the plug-in down");
  session.Shutdown();
  watchdog.Arm(nullptr);
  if (info.result != 1) {
    Complain("%s: the plug-in reports nothing about the stream (GetInfo returned 0)",
             path.c_str());
    return kExitFailure;
  }
  PrintLines(stdout, FullReport(info));
  return kExitOk;
}
