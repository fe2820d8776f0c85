// The playback position: samples counted since the start or the last seek,
// turned into milliseconds the way the library's own clock would turn them.
#include "playback/stream_clock.h"

#include "playback/sample_arithmetic.h"
#include "playback/time_conversion.h"

namespace {

// The start of link in samples counted over all links.
int64_t LinkStartSamples(OggVorbis_File* decoder, int link) {
  int64_t start = 0;
  for (int i = 0; i < link; ++i) start = SaturatingAdd(start, ov_pcm_total(decoder, i));
  return start;
}

}  // namespace

StreamClock::StreamClock(OggVorbis_File* decoder)
    : decoder_(decoder),
      seekable_(ov_seekable(decoder) != 0),
      library_samples_(ov_pcm_tell(decoder)) {}

void StreamClock::SoughtLocked(double seconds, int result) {
  // Whatever happened, the library's offset starts afresh.
  library_samples_ = ov_pcm_tell(decoder_);
  hole_pending_ = false;
  int link = 0;
  int64_t sample = 0;
  if (result == 0 && TimeSeekTarget(decoder_, seconds, &link, &sample)) samples_ = sample;
}

int32_t StreamClock::AdvanceLocked(int link, long samples) {
  if (!seekable_) {
    if (link != link_) {
      earlier_links_seconds_ += rate_ > 0 ? static_cast<double>(samples_) / static_cast<double>(rate_) : 0;
      samples_ = 0;
      link_ = link;
    }
    rate_ = ov_info(decoder_, -1)->rate;
    samples_ = SaturatingAdd(samples_, samples);
    return SecondsToMs(SecondsLocked());
  }

  samples_ = SaturatingAdd(samples_, samples);

  int64_t library = ov_pcm_tell(decoder_);
  int64_t jump = WrappingSubtract(WrappingSubtract(library, library_samples_), samples);
  library_samples_ = library;
  if (hole_pending_ && jump != 0) {
    hole_pending_ = false;
    // Step over what was lost, but never past the link's end: the first
    // link's offset may also carry its start.
    int64_t end = LinkStartSamples(decoder_, link + 1);
    if (jump > 0 && samples_ <= end && jump <= end - samples_) samples_ += jump;
  }
  return SecondsToMs(SecondsLocked());
}

double StreamClock::SecondsLocked() const {
  if (!seekable_) {
    double rate = static_cast<double>(rate_);
    return earlier_links_seconds_ + (rate_ > 0 ? static_cast<double>(samples_) / rate : 0);
  }
  // As ov_time_tell, for this count: the last link that starts at or before
  // it, and the same sums in the same order.
  int links = static_cast<int>(ov_streams(decoder_));
  int64_t pcm_total = ov_pcm_total(decoder_, -1);
  double time_total = ov_time_total(decoder_, -1);
  int link = links - 1;
  for (; link >= 0; --link) {
    pcm_total = WrappingSubtract(pcm_total, ov_pcm_total(decoder_, link));
    time_total -= ov_time_total(decoder_, link);
    if (samples_ >= pcm_total) break;
  }
  if (link < 0) return 0;  // a count before every link: not reached
  double rate = static_cast<double>(ov_info(decoder_, link)->rate);
  return time_total + static_cast<double>(WrappingSubtract(samples_, pcm_total)) / rate;
}
