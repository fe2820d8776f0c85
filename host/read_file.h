// A whole file into memory, as a host reads what it plays.
#pragma once

#include <string>
#include <vector>

// False when the file cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes);
inline bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
  return ReadWholeFile(path.c_str(), bytes);
}
