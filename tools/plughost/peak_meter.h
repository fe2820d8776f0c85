// The peak meter's inner loop: the largest magnitude per channel over a run
// of interleaved 16-bit samples, on the decoding thread for every block.
#pragma once

#include <stdint.h>

// Raises peaks[c] (0..32768) to the magnitude of every sample of channel c
// in samples[0..count); samples[0] belongs to channel first_channel, and the
// channels repeat every `channels` samples. Returns the channel of the
// sample after the last, for a run that ends mid-frame.
int AccumulatePeaks(const int16_t* samples, int count, int channels, int first_channel,
                    int* peaks);
