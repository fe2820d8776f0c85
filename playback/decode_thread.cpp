// The decoding thread: one per open playback, feeding the host's output.
#include "playback/decode_thread.h"

#include <atomic>

#include "playback/atomic_field.h"
#include "playback/float_to_pcm16.h"
#include "playback/playback_state.h"
#include "playback/state_lock.h"
#include "playback/stream_clock.h"
#include "playback/time_conversion.h"

namespace {

// What ov_read(buffer, kLargestBlockBytes, little-endian, 16-bit, signed)
// gives, byte for byte and block for block, with a faster conversion; also
// the number of sample frames.
long ReadPcm16Locked(OggVorbis_File* decoder, char* buffer, int* link, long* frames) {
  // First decode until PCM waits, taking none of it: a new link may change
  // the channel count, which sets how many samples fit the block.
  // The library hands out the channel pointers only when PCM is waiting.
  float** pcm = nullptr;
  long result = ov_read_float(decoder, &pcm, 0, link);
  if (result < 0) return result;
  if (pcm == nullptr) return 0;  // the end of the stream
  int channels = ov_info(decoder, -1)->channels;
  if (channels < 1 || channels > 255) return OV_EINVAL;
  long samples = ov_read_float(decoder, &pcm, kLargestBlockBytes / (2 * channels), link);
  if (samples <= 0) return samples;
  FloatToPcm16(pcm, channels, samples, reinterpret_cast<int16_t*>(buffer));
  *frames = samples;
  return samples * 2 * channels;
}

void ApplySeekLocked(PlaybackState* state, StreamClock* clock) {
  // Taken and cleared in one step: a Seek made meanwhile waits for the next
  // iteration instead of being lost.
  uint64_t request = std::atomic_ref<uint64_t>(state->seek_request).exchange(0, std::memory_order_acq_rel);
  if ((request & kSeekPending) == 0) return;
  // The library refuses targets out of range and leaves the position alone.
  double seconds = MsToSeconds(static_cast<uint32_t>(request));
  clock->SoughtLocked(seconds, ov_time_seek(&state->decoder, seconds));
}

void BeginLogicalStreamLocked(PluginInstance* instance, PlaybackState* state, int link) {
  // Published before the host hears of the stream, so that a GetInfo from
  // inside OutputOpen or Notify already reports it.
  PublishStreamLocked(instance, LinkLengthMs(&state->decoder, link));
  vorbis_info* info = ov_info(&state->decoder, -1);
  // The header holds the rate in 32 bits, which the library reads into a
  // long: in the DLL's 32-bit long it rejects a rate above INT_MAX itself;
  // only a 64-bit build can see one here, and hands it on wrapped.
  int handle = instance->OutputOpen(static_cast<int>(info->rate), info->channels, 0);
  if (instance->output_handle == kNoOutputHandle) instance->output_handle = handle;
  instance->Notify(kNotifyInfoChanged, 0);
}

void TrackBitrateLocked(PluginInstance* instance, PlaybackState* state) {
  if (LoadAtomic(state->average_bitrate_mode) != 0) return;
  int32_t kbps = KbpsOf(ov_bitrate(&state->decoder, -1));
  if (kbps != state->current_kbps) {
    state->current_kbps = kbps;
    PublishCurrentKbps(state, kbps);
    instance->Notify(kNotifyInfoChanged, 0);
  }
}

// Where one playback stands between iterations.
struct Progress {
  StreamClock clock;
  int last_link;  // the logical stream of the block before; -1 before the first
  int link;       // the one ov_read reports
};

Progress StartProgress(PlaybackState* state) {
  StateLock lock(state);
  return Progress{StreamClock(&state->decoder), -1, 0};
}

enum class Step { kBlock, kHeldBlock, kHole, kEnd };

// One iteration, under the lock: apply a pending seek, decode one block and
// hand it to the host.
Step PlayOneBlock(PluginInstance* instance, char* buffer, Progress* progress) {
  PlaybackState* state = StateOf(instance);
  StateLock lock(state);
  ApplySeekLocked(state, &progress->clock);
  long frames = 0;
  long bytes = ReadPcm16Locked(&state->decoder, buffer, &progress->link, &frames);
  if (bytes == OV_HOLE) {
    // A damaged or missing page, or a link boundary in a stream that
    // cannot seek: the data after it still plays.
    progress->clock.HoleLocked();
    return Step::kHole;
  }
  if (bytes <= 0) return Step::kEnd;
  int link = progress->link;
  if (link != progress->last_link) {
    BeginLogicalStreamLocked(instance, state, link);
    progress->last_link = link;
  } else {
    TrackBitrateLocked(instance, state);
  }
  OutputBlock block;
  block.position_ms = progress->clock.AdvanceLocked(link, frames);
  block.length_ms = LinkLengthMs(&state->decoder, link);
  block.byte_count = static_cast<int32_t>(bytes);
  block.pcm = buffer;
  // A write the host held past a clock tick (a full sound buffer, a pause)
  // was released by a host thread that may be about to ask for a seek.
  DWORD before = GetTickCount();
  instance->OutputWrite(static_cast<int>(instance->output_handle), &block);
  return GetTickCount() != before ? Step::kHeldBlock : Step::kBlock;
}

}  // namespace

PLUGIN_REALIGN DWORD WINAPI DecodeThread(LPVOID parameter) noexcept {
  auto* instance = static_cast<PluginInstance*>(parameter);
  PlaybackState* state = StateOf(instance);
  instance->output_handle = kNoOutputHandle;
  auto* buffer = static_cast<char*>(GlobalAlloc(GMEM_FIXED, kLargestBlockBytes));
  Progress progress = StartProgress(state);
  while (buffer != nullptr && LoadAtomic(state->running) == 1) {
    Step step = PlayOneBlock(instance, buffer, &progress);
    if (step == Step::kEnd) break;
    // Woken, the decoding thread would otherwise run ahead of that thread
    // (which a player flushing its output, then seeking, meets while paused:
    // the emptied buffer fills again from the old position before the
    // request is in). Writes that return at once seldom span a tick.
    if (step == Step::kHeldBlock) Sleep(0);
  }
  GlobalFree(buffer);
  instance->OutputClose(static_cast<int>(instance->output_handle));
  return 1;
}
