/*
 * Decodes the same bytes with two builds of the decoder in lockstep and reports the first point
 * where they part. Each decoder has its own stream object and file state over one shared byte
 * vector, so neither moves the other's read position. The results of opening are compared first,
 * then reads in pairs; samples are looked at only after the pair's count, link and channel number
 * have been compared, since those set the bounds of the loops.
 */
#include "fuzz/stock_decoder_check.h"

#include <math.h>

#include <vector>

#include <vorbis/vorbisfile.h>

#include "fuzz/fuzz_checks.h"
#include "fuzz/run_budget.h"
#include "reference/memory_stream.h"

extern "C" {
int stock_ov_open_callbacks(void* datasource, OggVorbis_File* vf, const char* initial, long ibytes,
                            ov_callbacks callbacks);
long stock_ov_read_float(OggVorbis_File* vf, float*** pcm_channels, int samples, int* bitstream);
vorbis_info* stock_ov_info(OggVorbis_File* vf, int link);
int stock_ov_clear(OggVorbis_File* vf);
}

namespace {

float FullScale(float sample) { return sample > 1.0f ? 1.0f : sample < -1.0f ? -1.0f : sample; }

bool SameSample(float ours, float stock) {
  if (isnan(ours) || isnan(stock)) return isnan(ours) && isnan(stock);
  // One 16-bit step is 1/32768. Against 0.5, a sample of 0.50002 is 0.66 steps away and passes,
  // while 0.50004 is 1.3 away and fails; 1.2 and 1.5 both clip to 1 and match.
  return fabsf(FullScale(ours) - FullScale(stock)) * 32768.0f <= 1.0f;
}

}  // namespace

void CheckAgainstStockDecoder(const unsigned char* stream, size_t size, bool seekable) {
  const std::vector<unsigned char> bytes(stream, stream + size);
  MemoryStream ours_source, stock_source;
  ours_source.bytes = stock_source.bytes = &bytes;
  ours_source.seekable = stock_source.seekable = seekable;
  OggVorbis_File ours, stock;
  const int ours_opened = ov_open_callbacks(&ours_source, &ours, nullptr, 0, kMemoryCallbacks);
  const int stock_opened = stock_ov_open_callbacks(&stock_source, &stock, nullptr, 0, kMemoryCallbacks);
  if (ours_opened != stock_opened) {
    FuzzFailf("stock decoder: open gave %d, the stock decoder %d", ours_opened, stock_opened);
  }
  if (ours_opened != 0) return;  // a failed open clears the file itself

  long frames = 0;
  while (frames < kStockCheckFrames) {
    float** ours_pcm = nullptr;
    float** stock_pcm = nullptr;
    int ours_link = -1, stock_link = -1;
    const long ours_read = ov_read_float(&ours, &ours_pcm, 1024, &ours_link);
    const long stock_read = stock_ov_read_float(&stock, &stock_pcm, 1024, &stock_link);
    if (ours_read != stock_read || ours_link != stock_link) {
      FuzzFailf("stock decoder: after %ld frames a read gave %ld in link %d, the stock decoder %ld in link %d",
                frames, ours_read, ours_link, stock_read, stock_link);
    }
    if (ours_read == 0) break;
    // A negative result carries no samples, so frames stays as it was.
    if (ours_read < 0) continue;  // a hole; the next read goes on after it
    const int channels = ov_info(&ours, -1)->channels;
    FuzzCheck(channels == stock_ov_info(&stock, -1)->channels,
              "stock decoder: another channel count");
    // A read of 1024 stereo frames adds 4096 samples.
    RunBudget::Decoded(2 * ours_read * channels);  // both decoders'
    for (int channel = 0; channel < channels; ++channel) {
      for (long i = 0; i < ours_read; ++i) {
        if (!SameSample(ours_pcm[channel][i], stock_pcm[channel][i])) {
          FuzzFailf("stock decoder: frame %ld channel %d is %g, the stock decoder's %g",
                    frames + i, channel, ours_pcm[channel][i], stock_pcm[channel][i]);
        }
      }
    }
    frames += ours_read;
  }
  ov_clear(&ours);
  stock_ov_clear(&stock);
}
