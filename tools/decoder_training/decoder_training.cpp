// Runs the decoder the way the plug-in does (open over memory, ov_read_float
// blocks, timed seeks, the per-block queries) on the files it is given, so
// that an instrumented decoder build records where its time goes. The build
// uses the profile to optimise the decoder the plug-in ships with. One more
// round decodes with ov_read instead, so that the benchmark's bare ov_read
// loop meets a decoder trained for it too.
//
//   decoder_training ROUNDS FILE...
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <vorbis/vorbisfile.h>

#include "host/memory_stream.h"
#include "host/read_file.h"

namespace {

constexpr int kBlockSamples = 8192;  // what a 32768-byte block holds in stereo

// Decodes to the end; returns how much was read, so that nothing is optimised out.
long long DecodeToEnd(OggVorbis_File* file, bool as_pcm16) {
  static char buffer[4 * kBlockSamples];
  long long decoded = 0;
  int link = -1;
  for (;;) {
    float** pcm = nullptr;
    long got = as_pcm16 ? ov_read(file, buffer, sizeof buffer, 0, 2, 1, &link)
                        : ov_read_float(file, &pcm, kBlockSamples, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    decoded += got;
    // The plug-in asks for these once per block.
    ov_time_tell(file);
    ov_bitrate(file, link);
  }
  return decoded;
}

long long Train(const std::vector<unsigned char>& bytes, bool as_pcm16) {
  MemoryStream stream;
  stream.bytes = &bytes;
  OggVorbis_File file;
  if (ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks) != 0) return 0;
  long long decoded = DecodeToEnd(&file, as_pcm16);
  double total = ov_time_total(&file, -1);
  for (int i = 1; i <= 4; ++i) {
    if (ov_time_seek(&file, total * i / 5.0) != 0) break;
    float** pcm = nullptr;
    int link = -1;
    decoded += ov_read_float(&file, &pcm, kBlockSamples, &link);
  }
  ov_clear(&file);
  return decoded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: decoder_training ROUNDS FILE...\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  std::vector<std::vector<unsigned char>> files;
  for (int i = 2; i < argc; ++i) {
    files.emplace_back();
    if (!ReadWholeFile(argv[i], &files.back())) {
      fprintf(stderr, "decoder_training: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  long long decoded = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& bytes : files) decoded += Train(bytes, false);
  }
  for (const auto& bytes : files) decoded += Train(bytes, true);
  if (decoded == 0) {
    fprintf(stderr, "decoder_training: nothing decoded\n");
    return 1;
  }
  return 0;
}
