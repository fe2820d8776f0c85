/*
 * Derives the output name by string work alone; no file is opened or looked for.
 */
#include "tools/plughost/wav_paths.h"

std::string WavPathFor(const std::string& path, int index) {
  if (index == 1 || path == "-") return path;
  std::string stem = path;
  static const char kExtension[] = ".wav";
  size_t n = sizeof kExtension - 1;
  // Strictly longer, so a path that is just ".wav" is kept whole and gives ".wav.2.wav".
  if (stem.size() > n) {
    std::string tail = stem.substr(stem.size() - n);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tail == kExtension) stem.resize(stem.size() - n);
  }
  return stem + "." + std::to_string(index) + ".wav";
}
