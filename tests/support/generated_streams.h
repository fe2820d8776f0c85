// Streams made at test time from the fixtures, so that nothing large is
// committed: longer chained files, and files with ID3v2 tags in front.
#pragma once

#include <stddef.h>

#include <vector>

// The fixture's bytes copies times over, each copy's streams renumbered
// (serial numbers and page checksums rewritten) so that the result is a
// proper chained file of copies times the fixture's links.
std::vector<unsigned char> ChainOfCopies(const char* fixture, int copies);

// A chain of copies of the fixture longer than the adaptor's whole buffer,
// so that a stream that can seek is still read from the host after Open.
std::vector<unsigned char> LongerThanTheAdaptorBuffer(const char* fixture);

// An ID3v2.4 tag of exactly total_bytes (header, frame data as padding, and
// a footer when asked), as a tagger writes it in front of the Ogg data.
std::vector<unsigned char> Id3v2Tag(size_t total_bytes, bool footer = false);

// The ID3v2 header bytes as given, with a syncsafe size made of size_bytes.
std::vector<unsigned char> Id3v2Header(const unsigned char size_bytes[4], unsigned char flags = 0);

std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> parts);
