// ID3v2 header: "ID3", major and minor version, flags, a 28-bit size stored
// seven bits to a byte (so that no byte looks like an MPEG sync).
#include "playback/id3v2_tag.h"

namespace {

constexpr unsigned char kFooterFlag = 0x10;
constexpr int kFooterBytes = 10;

}  // namespace

int64_t Id3v2TagBytes(const unsigned char* header) {
  if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
  if (header[3] == 0xFF || header[4] == 0xFF) return 0;
  int64_t size = 0;
  for (int i = 6; i < kId3v2HeaderBytes; ++i) {
    if (header[i] & 0x80) return 0;
    size = (size << 7) | header[i];
  }
  return kId3v2HeaderBytes + size + ((header[5] & kFooterFlag) ? kFooterBytes : 0);
}
