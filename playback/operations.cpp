// SetFileName, Open, Seek and Close: the operations that start and stop playback.
#include "playback/operations.h"

#include "playback/decode_thread.h"
#include "playback/playback_state.h"
#include "playback/state_lock.h"
#include "playback/stream_adaptor.h"
#include "playback/stream_clock.h"
#include "playback/time_conversion.h"

namespace {

const ov_callbacks kAdaptorCallbacks = {AdaptorRead, AdaptorSeek, AdaptorClose, AdaptorTell};

// Waits for the thread without time-out; the handle is kept if the wait fails
// so that nothing is closed under a thread that may still run.
void JoinDecodeThread(PlaybackState* state) {
  HANDLE thread = state->thread;
  if (thread == nullptr) return;
  if (WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0) {
    CloseHandle(thread);
    state->thread = nullptr;
  }
}

// The length of the link that plays first: where a pending seek lands, or
// else the first link. A host that opens a stream only to learn its length
// need not wait for the first block.
int32_t FirstLengthMsLocked(PlaybackState* state) {
  int link = 0;
  int64_t sample = 0;
  if (state->seek_pending &&
      !TimeSeekTarget(&state->decoder, MsToSeconds(state->seek_target_ms), &link, &sample)) {
    link = 0;
  }
  return LinkLengthMs(&state->decoder, link);
}

// The library is about to release what info points to. Under the lock: a
// GetInfo on another thread may be reading the comments right now.
void ReleaseDecoder(PluginInstance* instance) {
  PlaybackState* state = StateOf(instance);
  {
    StateLock lock(state);
    StoreAtomic<vorbis_info*>(state->info, nullptr);
    ov_clear(&state->decoder);
  }
  EndStreamAdaptor(instance);
}

}  // namespace

PLUGIN_REALIGN int PLUGIN_CALL SetFileName(PluginInstance* instance, const char* name) noexcept {
  PlaybackState* state = StateOf(instance);
  lstrcpynA(state->name, name, sizeof state->name);
  StoreAtomic<vorbis_info*>(state->info, nullptr);
  return 1;
}

PLUGIN_REALIGN int PLUGIN_CALL Open(PluginInstance* instance) noexcept {
  PlaybackState* state = StateOf(instance);
  StoreAtomic<vorbis_info*>(state->info, nullptr);
  if (!BeginStreamAdaptor(instance)) return 0;
  if (ov_open_callbacks(instance, &state->decoder, nullptr, 0, kAdaptorCallbacks) != 0) {
    EndStreamAdaptor(instance);
    return 0;
  }
  {
    StateLock lock(state);
    StoreAtomic(state->info, ov_info(&state->decoder, -1));
    StoreAtomic<uint8_t>(state->average_bitrate_mode, 1);
    StoreAtomic<int32_t>(state->current_kbps, 0);
    // Never the previous stream's; 0 when the host cannot seek in this one.
    StoreAtomic<int32_t>(state->length_ms, FirstLengthMsLocked(state));
  }
  StoreAtomic<int32_t>(state->running, 1);

  state->thread = CreateThread(nullptr, 0, DecodeThread, instance, 0, &state->thread_id);
  if (state->thread == nullptr) {
    // Without a thread no output would ever arrive: report the failure.
    StoreAtomic<int32_t>(state->running, 0);
    ReleaseDecoder(instance);
    return 0;
  }
  return 1;
}

PLUGIN_REALIGN int PLUGIN_CALL Seek(PluginInstance* instance, unsigned int target_ms) noexcept {
  PlaybackState* state = StateOf(instance);
  HostCallLock lock(state);
  state->seek_pending = 1;
  state->seek_target_ms = target_ms;
  return 1;
}

PLUGIN_REALIGN int PLUGIN_CALL Close(PluginInstance* instance) noexcept {
  PlaybackState* state = StateOf(instance);
  if (LoadAtomic(state->running) == 0) return 0;
  StoreAtomic<int32_t>(state->running, 0);
  JoinDecodeThread(state);
  ReleaseDecoder(instance);
  return 0;
}
