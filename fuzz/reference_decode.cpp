#include "fuzz/reference_decode.h"

ReferenceDecode::ReferenceDecode(const uint8_t* data, size_t size, bool seekable)
    : bytes_(data, data + size) {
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
