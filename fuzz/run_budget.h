// The fuzz target's own time-out: a budget of CPU time per run that grows
// with the stream's size and with the audio the run decodes. A run that
// spends more is a stall: a watchdog
// thread prints how much it spent, what it was allowed and the stage it was
// in, and aborts, which libFuzzer reports as a crash with the input saved.
//
// libFuzzer's -timeout is one wall-clock figure for every input, so it has
// to cover the slowest real input and lets a small input stall for as long.
// The audio counts because a small stream can rightly cost much to decode
// (255 channels of a few seconds), and what a run decodes is bounded (the
// stock-decoder check's frames, the target's block cap): work that yields
// no audio, setting up a decoder or scanning junk, gets the size's share
// only. CPU time counts every thread of the process, the plug-in's decoding
// thread too, and does not grow when other processes share the cores; a run
// that blocks without using the CPU is left to -timeout.
#pragma once

#include <stddef.h>

class RunBudget {
 public:
  // Starts the budget for a stream of `stream_bytes`; one run at a time.
  explicit RunBudget(size_t stream_bytes);
  ~RunBudget();
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

  // Names what the run does from now on, for the report; `stage` must
  // outlive the run (a string literal).
  void Stage(const char* stage);

  // Adds the share of `samples` decoded samples (frames times channels) to
  // the running budget; from any thread, and a no-op outside a run.
  static void Decoded(long samples);

  // The budget for a stream of this size before any audio, in seconds of
  // CPU time.
  static double SecondsFor(size_t stream_bytes);
};
