// The benchmark: the plug-in driven as the host drives it against a bare
// libvorbisfile loop, seek and GetInfo latency (also beside a player's
// real-time output, playing and paused), Open of a chained file, host
// calls against a pass-through adaptor, memory and threads over many
// Open/Close cycles, and the heap change over many failed Opens and over
// many Open/Close cycles of a chained file, and what each hostile input
// costs, played in a child process of its own. Prints figures only; each
// section is a file of its own (sections.h).
//
//   vorbis_bench [--data DIR] [--reps N] [--label NAME] [--results FILE]
//                [--sections decode,float,seek,info,player,open,hostcalls,longchain,memory,reopen,hostile]
//                [--cycles N] [--files stereo44_q5,mono22_q0,six48_q3] [--reopens N]
//                [--failing FUZZ_INPUT] [--chained FILE.ogg] [--hostile FOLDER] [--fixtures DIR]
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/sections.h"
#include "host/plugin_module.h"

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        fprintf(stderr, "bench: %s needs a value\n", arg.c_str());
        exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") options.data = value();
    else if (arg == "--reps") options.reps = atoi(value().c_str());
    else if (arg == "--label") options.label = value();
    else if (arg == "--results") options.results = value();
    else if (arg == "--sections") options.sections = value();
    else if (arg == "--fixtures") options.fixtures = value();
    else if (arg == "--cycles") options.cycles = atoi(value().c_str());
    else if (arg == "--files") options.files = value();
    else if (arg == "--reopens") options.reopens = atoi(value().c_str());
    else if (arg == "--failing") options.failing = value();
    else if (arg == "--chained") options.chained = value();
    else if (arg == "--hostile") options.hostile = value();
    else if (arg == "--hostile-input") options.hostile_input = value();  // the hostile section's child
    else {
      fprintf(stderr, "bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.reps < 1) options.reps = 1;
  if (options.reopens < 2) options.reopens = 2;
  Results results(options.label);
  if (!options.results.empty() && !results.OpenFile(options.results.c_str())) {
    fprintf(stderr, "bench: cannot write %s\n", options.results.c_str());
    return 2;
  }
  printf("vorbis_bench %s (%s)\n", options.label.c_str(), BenchModulePath());
  if (options.Wants("decode")) SectionDecode(options, results);
  if (options.Wants("float")) SectionFloat(options, results);
  if (options.Wants("seek")) SectionSeek(options, results);
  if (options.Wants("info")) SectionInfo(options, results);
  if (options.Wants("player")) SectionPlayer(options, results);
  if (options.Wants("open")) SectionOpen(options, results);
  if (options.Wants("hostcalls")) SectionHostCalls(options, results);
  if (options.Wants("longchain")) SectionLongChain(options, results);
  if (options.Wants("memory")) SectionMemory(options, results);
  if (options.Wants("reopen")) SectionReopen(options, results);
  if (options.Wants("hostile")) SectionHostile(options, results);
  // Last, so that it covers every section that ran.
  if (options.Wants("memory")) PutPeakResident(results);
  return 0;
}
