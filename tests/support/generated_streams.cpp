#include "tests/support/generated_streams.h"

#include <stdint.h>

#include "playback/stream_adaptor.h"
#include "tests/support/test_support.h"

namespace {

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, no reflection, over
// the page with its checksum field zeroed.
uint32_t OggCrc(const unsigned char* data, size_t size) {
  static uint32_t table[256];
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      table[i] = r;
    }
  }
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

void PutLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t Le32(const unsigned char* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

std::vector<unsigned char> ChainOfCopies(const char* fixture, int copies) {
  std::vector<unsigned char> one = FixtureBytes(fixture);
  std::vector<unsigned char> chain;
  for (int copy = 0; copy < copies; ++copy) {
    std::vector<unsigned char> bytes = one;
    size_t pos = 0;
    while (pos + 27 <= bytes.size()) {
      unsigned char* page = bytes.data() + pos;
      if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S') {
        ADD_FAILURE() << fixture << ": no page at " << pos;
        return {};
      }
      size_t length = 27 + page[26];
      for (size_t i = 0; i < page[26]; ++i) length += page[27 + i];
      if (pos + length > bytes.size()) break;
      PutLe32(page + 14, Le32(page + 14) + 0x01000000u * static_cast<uint32_t>(copy));
      PutLe32(page + 22, 0);
      PutLe32(page + 22, OggCrc(page, length));
      pos += length;
    }
    chain.insert(chain.end(), bytes.begin(), bytes.end());
  }
  return chain;
}

std::vector<unsigned char> LongerThanTheAdaptorBuffer(const char* fixture) {
  size_t one = FixtureBytes(fixture).size();
  int copies = static_cast<int>(kAdaptorBufferBytes * 3 / 2 / one) + 1;
  return ChainOfCopies(fixture, copies);
}

std::vector<unsigned char> Id3v2Header(const unsigned char size_bytes[4], unsigned char flags) {
  return {'I', 'D', '3', 4, 0, flags, size_bytes[0], size_bytes[1], size_bytes[2], size_bytes[3]};
}

std::vector<unsigned char> Id3v2Tag(size_t total_bytes, bool footer) {
  size_t size = total_bytes - 10 - (footer ? 10 : 0);
  unsigned char syncsafe[4];
  for (int i = 0; i < 4; ++i) syncsafe[i] = static_cast<unsigned char>((size >> (7 * (3 - i))) & 0x7F);
  std::vector<unsigned char> tag = Id3v2Header(syncsafe, footer ? 0x10 : 0);
  // One text frame, then padding: what the body holds does not matter, but
  // an "OggS" inside it would, so the filler never spells one.
  const char frame[] = "TIT2\0\0\0\x07\0\0\x03Tagged";
  tag.insert(tag.end(), frame, frame + sizeof frame - 1);
  tag.resize(10 + size, 0);
  if (footer) {
    tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10, syncsafe[0], syncsafe[1], syncsafe[2], syncsafe[3]});
  }
  return tag;
}

std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
