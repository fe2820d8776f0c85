// The benchmark's sections, one file each (section_*.cpp), and the options
// they read. Each prints its figures to the results as it measures them and
// exits with 2 when its input is missing or a run fails.
#pragma once

#include <string>

#include "bench/bench_support.h"

struct Options {
  std::string data = "build/bench-data";
  int reps = 5;
  std::string label = "bench";
  std::string results;
  std::string sections = "decode,float,seek,info,player,open,hostcalls,memory,reopen,hostile";
  int cycles = 1000;
  int reopens = 10000;
  // A fuzz input (host script and stream) whose Open fails, and a chained file.
  std::string failing = "fuzz/regressions/chained-open-leak";
  std::string chained = "tests/fixtures/chained.ogg";
  // The longchain section's links.
  std::string fixtures = "tests/fixtures";
  // The hostile section's inputs, every file of the folder; in the child it
  // starts for each, the one input it plays.
  std::string hostile = "fuzz/regressions";
  std::string hostile_input;
  std::string files;  // decode and float sections: only these keys (empty: all)
  bool WantsFile(const char* key) const {
    return files.empty() || ("," + files + ",").find(std::string(",") + key + ",") != std::string::npos;
  }
  bool Wants(const char* section) const {
    std::string list = "," + sections + ",";
    return list.find(std::string(",") + section + ",") != std::string::npos;
  }
};

// section_decode.cpp: the plug-in against a bare ov_read loop, and ov_read
// against ov_read_float with the plug-in's SSE2 conversion.
void SectionDecode(const Options& options, Results& results);
void SectionFloat(const Options& options, Results& results);
// section_latency.cpp: Seek to the first block at the target, and GetInfo,
// beside an output that never blocks.
void SectionSeek(const Options& options, Results& results);
void SectionInfo(const Options& options, Results& results);
// section_player.cpp: GetInfo and Seek beside an output that blocks in real time.
void SectionPlayer(const Options& options, Results& results);
// section_open.cpp: Open of a chained file against the library's own, and
// the host calls against a pass-through adaptor.
void SectionOpen(const Options& options, Results& results);
void SectionHostCalls(const Options& options, Results& results);
// Open of chains of 100 to 20,000 short links made from two fixtures: host
// reads, seeks, bytes and time. Not among the default sections: its chains
// (up to 600 MB, held twice) would be the whole run's peak memory.
void SectionLongChain(const Options& options, Results& results);
// section_memory.cpp: memory and threads over many Open/Close cycles, the
// heap over many failed Opens, and the whole run's peak.
void SectionMemory(const Options& options, Results& results);
void SectionReopen(const Options& options, Results& results);
void PutPeakResident(Results& results);
// section_hostile.cpp: each hostile input played in a child process of its
// own, under caps: how it ended, the processor time of Open, of the
// decoder's setup and of playback, and the child's peak resident size.
void SectionHostile(const Options& options, Results& results);
