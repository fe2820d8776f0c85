// The host's records read as arrays of pointer-wide slots, each named by its
// byte offset in the 32-bit layout: slot = offset / 4 (exact bytes on the
// real target), so that a test reads a record without our own header and a
// layout fault shows.
#pragma once

#include <stddef.h>

constexpr size_t Slot(size_t byte_offset) { return byte_offset / 4; }
