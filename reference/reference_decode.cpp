#include "reference/reference_decode.h"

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
    : bytes_(data + FirstOggByte(data, size), data + size), decoder_(bytes_, seekable) {}

// The plug-in's conversion, to the bit.
void ReferenceDecode::Seek(unsigned int target_ms) { decoder_.SeekBeforeNextBlock(target_ms * 0.001); }

bool ReferenceDecode::Next(ReferenceBlock* block) {
  const unsigned char* pcm;
  long bytes;
  if (!decoder_.Next(&pcm, &bytes)) return false;
  vorbis_info* info = ov_info(decoder_.file(), -1);
  block->pcm = pcm;
  block->bytes = bytes;
  block->new_link = decoder_.link() != last_link_;
  block->rate = info->rate;
  block->channels = info->channels;
  last_link_ = decoder_.link();
  return true;
}
