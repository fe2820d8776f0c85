// The names of the WAV files one run writes: OUT.wav for the first format,
// then OUT.2.wav, OUT.3.wav ... for each later link that changes rate or
// channel count.
#pragma once

#include <string>

// The file for the index-th format (from 1) of a run writing to path: path
// itself for the first, and always for "-" (stdout). A path ending in ".wav",
// in any case, loses it before the number; any other gets ".wav" added.
std::string WavPathFor(const std::string& path, int index);
