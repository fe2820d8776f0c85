// Pieces the benchmark's sections share: the module under test, statistics,
// a digest that reads every byte, a results sink, the input files and the
// seeded targets.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "platform/child_process.h"
#include "platform/clock.h"

// The module under test: $PLUGIN_MODULE, else the one built here.
const char* BenchModulePath();
// That module, loaded once and never unloaded; one that cannot be loaded
// ends the program with the reason, as no section can run without it.
PluginModule& Plugin();

double Median(std::vector<double> values);
// The value below which the given share of values lie (nearest rank).
double Percentile(std::vector<double> values, double share);
double Maximum(const std::vector<double>& values);

// Reads every byte it is given; cheap enough not to hide decoder costs.
struct Digest {
  uint64_t a = 1;
  uint64_t b = 0;
  int64_t bytes = 0;
  void Add(const void* data, size_t count);
  uint64_t Value() const { return (b << 32) ^ a ^ static_cast<uint64_t>(bytes); }
};

// Figures go to stdout as they come and, as "key<TAB>value" lines, to the
// results file that bench/run turns into one table.
class Results {
 public:
  explicit Results(std::string label) : label_(std::move(label)) {}
  bool OpenFile(const char* path);
  ~Results();
  void Put(const std::string& key, double value);
  void PutText(const std::string& key, const std::string& value);

 private:
  void Flush();

  std::string label_;
  FILE* file_ = nullptr;
};

// Seconds in, milliseconds out, under "<prefix>.count/median_ms/p99_ms/max_ms".
void PutLatency(Results& results, const std::string& prefix, std::vector<double> seconds);

// An input file of bench/make_data.sh and the key its figures go under.
struct BenchFile {
  const char* name;
  const char* key;
};

// The whole of DIR/NAME; a missing file ends the run (exit 2).
std::vector<unsigned char> ReadDataFile(const std::string& dir, const char* name);
// The stream's length by the library, 0 if it does not open.
double StreamSeconds(const std::vector<unsigned char>& bytes);

// splitmix64: a fixed seed gives the same targets on every build.
uint64_t NextRandom(uint64_t* state);

// A block of 8192 stereo frames is 186 ms; its position is the time after
// it, so a block at the target has a position up to this far past it.
constexpr int kBlockWindowMs = 190;

// The sections whose inputs each run in a child process of their own, a copy
// of this program (section_hostile.cpp, section_chains.cpp).
// The exit code of a child that stopped itself at its processor cap.
constexpr int kOverCpuExitCode = 3;
// In the child: ends the process with kOverCpuExitCode once it has used this
// many processor seconds. The system's own limit may be missing (Wine leaves
// a job's unenforced), and this one exits with a code of its own, which the
// parent tells from a crash.
void CapProcessorTime(double seconds);
// How a child ended, in words for the table.
std::string DescribeChildOutcome(const ChildOutcome& outcome);
