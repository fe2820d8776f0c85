// Times between the library (seconds, double) and the host (milliseconds,
// 32 bits), and the library's arithmetic on them.
#pragma once

#include <stdint.h>

#include <vorbis/vorbisfile.h>

// Seconds from the library as whole milliseconds, truncated toward zero.
// Granule positions come from the file: a time past what 32 bits hold is
// pinned to the nearest end rather than converted (undefined behaviour).
inline int32_t SecondsToMs(double seconds) noexcept {
  double ms = seconds * 1000.0;
  if (ms >= 2147483647.0) return INT32_MAX;
  if (ms <= -2147483648.0) return INT32_MIN;
  return ms == ms ? static_cast<int32_t>(ms) : 0;
}

// A host's millisecond count, taken as unsigned, as seconds for the library.
inline double MsToSeconds(uint32_t ms) noexcept { return ms * 0.001; }

// The total time of one link in milliseconds; 0 when it is not known (a
// stream the host cannot seek).
int32_t LinkLengthMs(OggVorbis_File* decoder, int link);

// The link that ov_time_seek(decoder, seconds) lands in and the sample it
// aims at (counted over all links), by the library's own arithmetic; false
// when the library refuses such a seek.
bool TimeSeekTarget(OggVorbis_File* decoder, double seconds, int* link, int64_t* sample);
