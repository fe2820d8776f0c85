// The library's time arithmetic beyond plain conversion: a link's length in
// the host's milliseconds, and where a time seek lands, worked out as the
// library works it out.
#include "playback/time_conversion.h"

#include "playback/sample_arithmetic.h"

int32_t LinkLengthMs(OggVorbis_File* decoder, int link) {
  double seconds = ov_time_total(decoder, link);
  return seconds > 0 ? SecondsToMs(seconds) : 0;
}

bool TimeSeekTarget(OggVorbis_File* decoder, double seconds, int* link, int64_t* sample) {
  if (!ov_seekable(decoder) || seconds < 0) return false;
  // As ov_time_seek: the first link that ends after the target, then the
  // target's offset in that link at its rate, truncated.
  int links = static_cast<int>(ov_streams(decoder));
  double time_total = 0;
  int64_t pcm_total = 0;
  int i = 0;
  for (; i < links; ++i) {
    double link_seconds = ov_time_total(decoder, i);
    if (seconds < time_total + link_seconds) break;
    time_total += link_seconds;
    pcm_total = SaturatingAdd(pcm_total, ov_pcm_total(decoder, i));
  }
  if (i == links) return false;
  double rate = static_cast<double>(ov_info(decoder, i)->rate);
  double target = static_cast<double>(pcm_total) + (seconds - time_total) * rate;
  // Only absurd granule positions get near the limit, where the conversion
  // would be undefined.
  if (!(target >= 0 && target < 0x1p62)) return false;
  *link = i;
  *sample = static_cast<int64_t>(target);
  return true;
}
