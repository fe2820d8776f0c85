#include "playback/stream_clock.h"

#include "playback/time_conversion.h"

namespace {

// Sample counts come from the file's granule positions, which may be
// anything: sums saturate and differences wrap instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

int64_t WrappingSubtract(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The start of link in samples counted over all links.
int64_t LinkStartSamples(OggVorbis_File* decoder, int link) {
  int64_t start = 0;
  for (int i = 0; i < link; ++i) start = SaturatingAdd(start, ov_pcm_total(decoder, i));
  return start;
}

}  // namespace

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
