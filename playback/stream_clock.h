// Where playback stands in the stream: the position handed with each block.
#pragma once

#include <stdint.h>

#include <vorbis/vorbisfile.h>

// Counts the samples delivered since the start of the stream or since the
// last seek's target, and turns the count into the position after each block.
//
// The library's own clock (ov_time_tell) is not used: in a stream that cannot
// seek it runs per link and jumps at each boundary; where the first link's
// granule positions do not start at 0 (a recording cut from a live stream)
// it adds that start once decoding has begun; and below 0 it reads outside
// its tables. In a seekable stream the count is turned into time exactly as
// ov_time_tell turns its own sample offset, so that ordinary files get the
// same positions to the millisecond.
//
// Used by the decoding thread only, with the instance's lock held.
class StreamClock {
 public:
  explicit StreamClock(OggVorbis_File* decoder);

  // After ov_time_seek(decoder, seconds) returned result: a seek the library
  // took lands exactly on its target; one it refused leaves the count alone.
  void SoughtLocked(double seconds, int result);
  // ov_read reported a hole: data was lost. In a seekable stream the count
  // steps over it by the jump the library's sample offset makes at the next
  // granule position, as the library's clock does; in a stream that cannot
  // seek it goes on counting the audio.
  void HoleLocked() { hole_pending_ = true; }
  // A block of samples from link has been delivered; returns the position
  // after it in milliseconds.
  int32_t AdvanceLocked(int link, long samples);

 private:
  double SecondsLocked() const;

  OggVorbis_File* decoder_;
  bool seekable_;
  // Seekable: samples counted over all links, as the library counts them.
  // Otherwise: samples of the current link, after the time of earlier links.
  int64_t samples_ = 0;
  int link_ = 0;  // otherwise only, as are the two below
  double earlier_links_seconds_ = 0;
  long rate_ = 0;
  // The library's sample offset after the last block, for telling a hole's
  // jump from ordinary progress.
  int64_t library_samples_ = 0;
  bool hole_pending_ = false;
};
