// The build's decoder against a copy of the same sources without the speed
// patches (decoder/sources.cmake), linked beside it with its symbols
// prefixed stock_: every input decoded by both, so that the corpus and every
// fuzzing run hold the fast code to the code it replaces.
#pragma once

#include <stddef.h>

// Decodes the stream with both decoders, seekable or forward only, up to
// kStockCheckFrames frames, and fails the run at the first difference: the
// result of opening or of a read, the link, the channel count, or a sample.
// Samples are compared as the 16-bit output sees them: clipped to full
// scale, they may differ by one step. A sample beyond full scale (an
// infinity too) thus equals any other beyond it on the same side; NaN, which
// has no 16-bit value, equals only NaN.
void CheckAgainstStockDecoder(const unsigned char* stream, size_t size, bool seekable);

// About 1.5 s at 44.1 kHz, over every link it reaches: the block sizes, books
// and floors of a stream all show within its first packets, and the bound
// keeps the check to about a quarter of a run's time (replaying the corpus:
// 25 s against 19 s without it, 29 s with four times the bound).
constexpr long kStockCheckFrames = 1L << 16;
