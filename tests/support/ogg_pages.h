// Ogg pages of a byte vector, for the suites that cut or rewrite streams at
// run time, inside the test programs. The scripts that make the fixtures and
// the fuzz seeds, which run before any build, use tools/ogg/ogg_pages.py.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct OggPage {
  size_t offset;
  size_t length;      // header, lacing values and body
  int packets_ended;  // lacing values below 255
};

// The pages from the first byte on, up to the first that does not start
// with the capture pattern or does not fit.
std::vector<OggPage> OggPages(const std::vector<unsigned char>& bytes);

// The offset of the first page after the one on which the third packet (the
// last Vorbis header) ends; 0 when the headers are not all there.
size_t HeaderPagesEnd(const std::vector<unsigned char>& bytes);

// Recomputes the page's checksum over its length bytes, in place.
void SetOggPageChecksum(unsigned char* page, size_t length);

// A chained stream of count links, link i a copy of links[i % size] with the
// serial number first_serial + i on every page, checksums computed afresh:
// chains of thousands of links made at run time, as tools/ogg/make_chain.py
// makes them for the scripts.
std::vector<unsigned char> ChainOfLinks(const std::vector<std::vector<unsigned char>>& links, int count,
                                        uint32_t first_serial);
