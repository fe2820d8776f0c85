// Plays the files it is given through a build of the plug-in, as a player
// does, so that the instrumented decoder linked into that build records
// where playback spends its time; the build then compiles the decoder the
// DLL ships with by that record. The record thus follows the plug-in's own
// calls into the library, whatever they become.
//
// Each round plays every file to its end, then once more with a seek asked
// in each of the first four blocks, as a listener skipping ahead does. The
// seeks are asked from inside the output call, so they land before the next
// block in every run alike: two runs record the same profile.
//
//   decoder_training MODULE ROUNDS FILE...
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "host/host_services.h"
#include "host/plugin_module.h"
#include "host/read_file.h"
#include "host/session.h"

namespace {

constexpr DWORD kPlaybackTimeoutMs = 10 * 60 * 1000;
constexpr int kSeeks = 4;

// One playback as the player makes it, through the host's session; the
// blocks played, or -1 when the file did not play to its end.
int Play(PluginModule& module, HostServices& host, const char* name,
         const std::vector<unsigned char>& bytes, bool seek) {
  Session session(module, host);
  if (!session.Initialise()) return -1;
  host.ResetRecords();
  int blocks = 0;  // written on the decoding thread, read after OutputClose
  host.on_write = [&](const OutputBlock& block) {
    if (seek && blocks < kSeeks) {
      session.instance.Seek(&session.instance,
                            static_cast<unsigned int>(block.length_ms / (kSeeks + 1) * (blocks + 1)));
    }
    ++blocks;
  };
  int played = -1;
  if (session.Open(bytes, {}, name) != 0) {
    if (session.WaitForEnd(kPlaybackTimeoutMs)) {
      StreamInfo info{};
      if (session.instance.GetInfo(&session.instance, &info) != 0) played = blocks;
    }
    session.Close();
  }
  host.on_write = nullptr;
  return played;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: decoder_training MODULE ROUNDS FILE...\n");
    return 2;
  }
  PluginModule module;
  if (!module.Load(argv[1])) {
    fprintf(stderr, "decoder_training: %s\n", module.error().c_str());
    return 1;
  }
  int rounds = atoi(argv[2]);
  std::vector<std::vector<unsigned char>> files;
  for (int i = 3; i < argc; ++i) {
    files.emplace_back();
    if (!ReadWholeFile(argv[i], &files.back())) {
      fprintf(stderr, "decoder_training: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  HostServices host;
  host.keep_pcm = false;
  long long blocks = 0;
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < files.size(); ++i) {
      for (bool seek : {false, true}) {
        int played = Play(module, host, argv[3 + i], files[i], seek);
        if (played < 0) {
          fprintf(stderr, "decoder_training: %s did not play to its end\n", argv[3 + i]);
          return 1;
        }
        blocks += played;
      }
    }
  }
  if (blocks == 0) {
    fprintf(stderr, "decoder_training: nothing played\n");
    return 1;
  }
  return 0;
}
