/*
 * Walks the Ogg pages in a byte vector by their headers and builds new streams from them. OggPages
 * yields offsets into the caller's bytes, not copies; HeaderPagesEnd counts finished packets over
 * them, and ChainOfLinks copies the pages out, patches each serial number and has
 * SetOggPageChecksum finish the page.
 */
#include "tests/support/ogg_pages.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr size_t kPageHeaderBytes = 27;

// CRC-32, polynomial 0x04C11DB7, no reflection, over the page with its
// checksum field zeroed.
uint32_t OggCrc(const unsigned char* data, size_t size) {
  static uint32_t table[256];
  // Entry 1 becomes 0x04C11DB7 once filled, while entry 0 stays 0 and could not mark the table as
  // done.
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

}  // namespace

std::vector<OggPage> OggPages(const std::vector<unsigned char>& bytes) {
  std::vector<OggPage> pages;
  size_t pos = 0;
  while (pos + kPageHeaderBytes <= bytes.size() && memcmp(&bytes[pos], "OggS", 4) == 0) {
    size_t segments = bytes[pos + 26];
    if (pos + kPageHeaderBytes + segments > bytes.size()) break;
    OggPage page{pos, kPageHeaderBytes + segments, 0};
    for (size_t i = 0; i < segments; ++i) {
      unsigned char lacing = bytes[pos + kPageHeaderBytes + i];
      page.length += lacing;
      // A value below 255 ends a packet: 600 bytes are laced as 255, 255, 90, and 255 bytes as
      // 255, 0. A page ending in 255 leaves its packet open for the next page.
      page.packets_ended += lacing < 255;
    }
    if (pos + page.length > bytes.size()) break;
    pages.push_back(page);
    pos += page.length;
  }
  return pages;
}

size_t HeaderPagesEnd(const std::vector<unsigned char>& bytes) {
  int packets = 0;
  for (const OggPage& page : OggPages(bytes)) {
    packets += page.packets_ended;
    // One page can end several packets, so the count may jump past 3.
    if (packets >= 3) return page.offset + page.length;
  }
  return 0;
}

void SetOggPageChecksum(unsigned char* page, size_t length) {
  memset(page + 22, 0, 4);
  uint32_t crc = OggCrc(page, length);
  for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

std::vector<unsigned char> ChainOfLinks(const std::vector<std::vector<unsigned char>>& links, int count,
                                        uint32_t first_serial) {
  std::vector<std::vector<OggPage>> pages;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += links[i % links.size()].size();
  for (const std::vector<unsigned char>& link : links) pages.push_back(OggPages(link));
  std::vector<unsigned char> chain;
  chain.reserve(bytes);
  for (int i = 0; i < count; ++i) {
    size_t source = i % links.size();
    uint32_t serial = first_serial + static_cast<uint32_t>(i);
    for (const OggPage& page : pages[source]) {
      size_t at = chain.size();
      chain.insert(chain.end(), links[source].begin() + page.offset,
                   links[source].begin() + page.offset + page.length);
      // The serial number goes in low byte first, before the checksum that covers it.
      for (int b = 0; b < 4; ++b) chain[at + 14 + b] = static_cast<unsigned char>(serial >> (8 * b));
      SetOggPageChecksum(&chain[at], page.length);
    }
  }
  return chain;
}
