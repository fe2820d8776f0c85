// The oracle's side of the comparison: the same bytes decoded directly with
// libvorbisfile (the build the plug-in uses), one ov_read per block as a bare
// player loop would, with the same seek requests applied at the same places,
// from the first Ogg byte as the plug-in presents the stream.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "reference/direct_decode.h"

struct ReferenceBlock {
  const unsigned char* pcm;
  long bytes;
  bool new_link;  // the first block, or one from another logical stream than the block before
  long rate;
  int channels;
};

class ReferenceDecode {
 public:
  // seekable: the shape of the plug-in's host stream (seek and tell, or
  // forward only). The bytes must outlive the object.
  ReferenceDecode(const uint8_t* data, size_t size, bool seekable);
  ReferenceDecode(const ReferenceDecode&) = delete;
  ReferenceDecode& operator=(const ReferenceDecode&) = delete;

  bool opened() const { return decoder_.opened(); }
  // A request taken at the start of the next block, the later replacing the
  // earlier: the plug-in's rule.
  void Seek(unsigned int target_ms);
  // The next block, or false at the end of the stream or on an error, from
  // then on. Holes are stepped over, as the plug-in steps over them.
  bool Next(ReferenceBlock* block);
  int blocks() const { return decoder_.blocks(); }

 private:
  std::vector<unsigned char> bytes_;  // before the decoder, which reads them
  DirectDecoder decoder_;
  int last_link_ = -1;
};
