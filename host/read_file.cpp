/*
 * Appends 64 KiB chunks until fread gives none; ferror then tells the end from a failure, which
 * leaves the partial bytes in place.
 */
#include "host/read_file.h"

#include <stdio.h>

bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  bytes->clear();
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}
