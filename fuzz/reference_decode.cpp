#include "fuzz/reference_decode.h"

namespace {

// The plug-in hands the library the stream from its first Ogg byte: ID3v2
// tags in front are stepped over, one after another, as long as each ends
// inside the stream. A tag is "ID3", two version bytes below 0xFF, a flag
// byte, a 28-bit size in four bytes of seven bits, then that many bytes and,
// with flag 0x10, a 10-byte footer. Anything else goes to the library as it
// is, seekable or not.
size_t FirstOggByte(const uint8_t* data, size_t size) {
  size_t offset = 0;
  while (size - offset >= 10) {
    const uint8_t* h = data + offset;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) break;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;
    uint64_t tag = 10 + ((uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9]) + ((h[5] & 0x10) ? 10 : 0);
    if (tag > size - offset) break;
    offset += static_cast<size_t>(tag);
  }
  return offset;
}

}  // namespace

ReferenceDecode::ReferenceDecode(const uint8_t* data, size_t size, bool seekable)
    : bytes_(data + FirstOggByte(data, size), data + size) {
  stream_.bytes = &bytes_;
  stream_.seekable = seekable;
  opened_ = ov_open_callbacks(&stream_, &file_, nullptr, 0, kMemoryCallbacks) == 0;
}

ReferenceDecode::~ReferenceDecode() {
  if (opened_) ov_clear(&file_);
}

void ReferenceDecode::Seek(unsigned int target_ms) {
  seek_pending_ = true;
  seek_target_ms_ = target_ms;
}

bool ReferenceDecode::Next(ReferenceBlock* block) {
  if (!opened_ || ended_) return false;
  for (;;) {
    if (seek_pending_) {
      // The plug-in's conversion, to the bit.
      ov_time_seek(&file_, seek_target_ms_ * 0.001);
      seek_pending_ = false;
    }
    int link = 0;
    long got = ov_read(&file_, reinterpret_cast<char*>(buffer_), sizeof buffer_, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    vorbis_info* info = ov_info(&file_, -1);
    block->pcm = buffer_;
    block->bytes = got;
    block->new_link = link != last_link_;
    block->rate = info->rate;
    block->channels = info->channels;
    last_link_ = link;
    ++blocks_;
    return true;
  }
}
