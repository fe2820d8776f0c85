// The size of an ID3v2 tag some taggers put in front of the Ogg data.
#pragma once

#include <stdint.h>

constexpr int kId3v2HeaderBytes = 10;

// The bytes the tag whose 10-byte header this is occupies: header, the size
// it declares and, with the footer flag, a 10-byte footer. 0 when the bytes
// are no ID3v2 header: not "ID3", a version byte of 0xFF, or a size byte with
// its high bit set.
int64_t Id3v2TagBytes(const unsigned char* header);
