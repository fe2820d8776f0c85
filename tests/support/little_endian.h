// Little-endian fields of the bytes a test reads back: WAV headers, Ogg
// pages, PCM.
#pragma once

#include <stdint.h>

inline uint32_t Get16(const unsigned char* at) { return at[0] | (at[1] << 8); }
inline uint32_t Get32(const unsigned char* at) { return Get16(at) | (Get16(at + 2) << 16); }
