/* A peer figure for the benchmark table: stb_vorbis (Debian's libstb-dev)
 * decoding a file from memory to interleaved 16-bit PCM, 8192 frames at a
 * time as the bare ov_read loop does. Prints the seconds the decode took.
 *
 *   stb_vorbis_peer FILE.ogg
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "stb_vorbis.h"  // with the implementation

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: stb_vorbis_peer FILE.ogg\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) return 1;
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  unsigned char* bytes = malloc((size_t)size);
  if (bytes == NULL || fread(bytes, 1, (size_t)size, file) != (size_t)size) return 1;
  fclose(file);

  double start = Now();
  int error = 0;
  stb_vorbis* decoder = stb_vorbis_open_memory(bytes, (int)size, &error, NULL);
  if (decoder == NULL) return 1;
  int channels = stb_vorbis_get_info(decoder).channels;
  static short buffer[8192 * 8];
  unsigned long long sum = 0;
  int frames;
  while ((frames = stb_vorbis_get_samples_short_interleaved(decoder, channels, buffer,
                                                            8192 * channels)) > 0) {
    for (int i = 0; i < frames * channels; ++i) sum += (unsigned short)buffer[i];
  }
  stb_vorbis_close(decoder);
  printf("%.6f\n", Now() - start);
  fprintf(stderr, "stb_vorbis_peer: checksum %llu\n", sum);
  free(bytes);
  return 0;
}
