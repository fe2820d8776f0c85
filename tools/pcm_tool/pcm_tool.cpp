// pcm_tool: the reference decode of a file to raw PCM, and the comparison
// of two such files, for checking one build's decoder against another's.
//
//   pcm_tool dump IN.ogg OUT.raw    bare ov_read decode to raw 16-bit PCM
//   pcm_tool compare A.raw B.raw    largest sample difference, as one line:
//     max_abs_diff D differing N samples S same_length 0|1
//
// Exit codes: 0 done, 2 a file that cannot be read or written, input that is
// not Ogg Vorbis, or a usage error.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

#include "host/read_file.h"
#include "reference/direct_decode.h"

namespace {

int DumpPcm(const char* in, const char* out) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(in, &bytes)) {
    fprintf(stderr, "pcm_tool: cannot read %s\n", in);
    return 2;
  }
  auto decoder = std::make_unique<DirectDecoder>(bytes, true);
  if (!decoder->opened()) {
    fprintf(stderr, "pcm_tool: %s is not Ogg Vorbis\n", in);
    return 2;
  }
  FILE* sink = fopen(out, "wb");
  if (sink == nullptr) {
    fprintf(stderr, "pcm_tool: cannot write %s\n", out);
    return 2;
  }
  const unsigned char* pcm;
  long got;
  while (decoder->Next(&pcm, &got)) fwrite(pcm, 1, static_cast<size_t>(got), sink);
  fclose(sink);
  return 0;
}

int ComparePcm(const char* a_path, const char* b_path) {
  std::vector<unsigned char> a, b;
  if (!ReadWholeFile(a_path, &a) || !ReadWholeFile(b_path, &b)) {
    fprintf(stderr, "pcm_tool: cannot read %s or %s\n", a_path, b_path);
    return 2;
  }
  size_t samples = (a.size() < b.size() ? a.size() : b.size()) / 2;
  int largest = 0;
  size_t differing = 0;
  for (size_t i = 0; i < samples; ++i) {
    int x = static_cast<int16_t>(a[2 * i] | (a[2 * i + 1] << 8));
    int y = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    int d = x > y ? x - y : y - x;
    if (d != 0) ++differing;
    if (d > largest) largest = d;
  }
  printf("max_abs_diff %d differing %zu samples %zu same_length %d\n", largest, differing, samples,
         a.size() == b.size() ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "dump") == 0) return DumpPcm(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "compare") == 0) return ComparePcm(argv[2], argv[3]);
  fprintf(stderr, "usage: pcm_tool dump IN.ogg OUT.raw\n       pcm_tool compare A.raw B.raw\n");
  return 2;
}
