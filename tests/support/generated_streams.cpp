/*
 * Builds test streams in memory: chained Ogg files out of repeated fixtures, and ID3v2 tags to put
 * before them. Chaining parses each copy into pages, changes the serial numbers and then redoes
 * the checksums. The tag functions compute the size field from the wanted total, and Joined puts
 * the parts together in the order given.
 */
#include "tests/support/generated_streams.h"

#include <stdint.h>

#include "playback/stream_adaptor.h"
#include "tests/support/little_endian.h"
#include "tests/support/ogg_pages.h"
#include "tests/support/test_support.h"

namespace {

void PutLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> ChainOfCopies(const char* fixture, int copies) {
  std::vector<unsigned char> one = FixtureBytes(fixture);
  std::vector<unsigned char> chain;
  for (int copy = 0; copy < copies; ++copy) {
    std::vector<unsigned char> bytes = one;
    std::vector<OggPage> pages = OggPages(bytes);
    size_t end = pages.empty() ? 0 : pages.back().offset + pages.back().length;
    // The pages must cover the fixture exactly; leftover bytes would end up between two copies and
    // break the chain. The test is then marked as failed and an empty stream returned.
    if (end != bytes.size()) {
      ADD_FAILURE() << fixture << ": no whole page at " << end;
      return {};
    }
    for (const OggPage& page : pages) {
      unsigned char* at = bytes.data() + page.offset;
      // The serial number sits at byte 14 of the page header. Adding to its top byte keeps the
      // streams within a copy distinct and sets the copies apart: copy 2 adds 0x02000000. The
      // checksum covers this field, so it is redone afterwards.
      PutLe32(at + 14, Get32(at + 14) + 0x01000000u * static_cast<uint32_t>(copy));
      SetOggPageChecksum(at, page.length);
    }
    chain.insert(chain.end(), bytes.begin(), bytes.end());
  }
  return chain;
}

std::vector<unsigned char> LongerThanTheAdaptorBuffer(const char* fixture) {
  size_t one = FixtureBytes(fixture).size();
  // The division rounds down, so the extra copy takes the chain past one and a half buffers.
  int copies = static_cast<int>(kAdaptorBufferBytes * 3 / 2 / one) + 1;
  return ChainOfCopies(fixture, copies);
}

std::vector<unsigned char> Id3v2Header(const unsigned char size_bytes[4], unsigned char flags) {
  return {'I', 'D', '3', 4, 0, flags, size_bytes[0], size_bytes[1], size_bytes[2], size_bytes[3]};
}

std::vector<unsigned char> Id3v2Tag(size_t total_bytes, bool footer) {
  // The size field leaves out the ten-byte header and the footer: 71680 bytes in total give 71670,
  // or 71660 with a footer.
  size_t size = total_bytes - 10 - (footer ? 10 : 0);
  unsigned char syncsafe[4];
  // Seven bits go in each byte, highest first, so no high bit is set: 71670 becomes 0, 4, 47, 118.
  for (int i = 0; i < 4; ++i) syncsafe[i] = static_cast<unsigned char>((size >> (7 * (3 - i))) & 0x7F);
  std::vector<unsigned char> tag = Id3v2Header(syncsafe, footer ? 0x10 : 0);
  // One text frame, then padding: what the body holds does not matter, but
  // an "OggS" inside it would, so the filler never spells one.
  const char frame[] = "TIT2\0\0\0\x07\0\0\x03Tagged";
  // The literal's closing zero is dropped. The frame takes 17 bytes, so a body shorter than that
  // would cut it off in the resize below.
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
