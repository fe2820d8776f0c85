// SetFileName, Open, Seek and Close: the operations that start and stop playback.
#include "playback/operations.h"

#include "playback/atomic_field.h"
#include "playback/decode_thread.h"
#include "playback/playback_state.h"
#include "playback/state_lock.h"
#include "playback/stream_adaptor.h"
#include "playback/time_conversion.h"

namespace {

const ov_callbacks kAdaptorCallbacks = {AdaptorRead, AdaptorSeek, AdaptorClose, AdaptorTell};

// Waits for the thread without time-out, then closes its handle. A wait that
// fails leaves the handle open and recorded; Close releases the decoder
// after it all the same.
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
  uint64_t request = LoadAtomic(state->seek_request);
  int link = 0;
  int64_t sample = 0;
  if ((request & kSeekPending) != 0 &&
      !TimeSeekTarget(&state->decoder, MsToSeconds(static_cast<uint32_t>(request)), &link, &sample)) {
    link = 0;
  }
  return LinkLengthMs(&state->decoder, link);
}

// GetInfo answers 0 from here on: it never reads the library's records, so
// nothing it holds goes stale when the decoder is released.
void ReleaseDecoder(PluginInstance* instance) {
  PlaybackState* state = StateOf(instance);
  WithdrawStream(state);
  {
    StateLock lock(state);
    ov_clear(&state->decoder);
  }
  EndStreamAdaptor(instance);
}

}  // namespace

PLUGIN_REALIGN int PLUGIN_CALL SetFileName(PluginInstance* instance, const char* name) noexcept {
  WithdrawStream(StateOf(instance), name);
  return 1;
}

PLUGIN_REALIGN int PLUGIN_CALL Open(PluginInstance* instance) noexcept {
  PlaybackState* state = StateOf(instance);
  WithdrawStream(state);
  if (!BeginStreamAdaptor(instance)) return 0;
  if (ov_open_callbacks(instance, &state->decoder, nullptr, 0, kAdaptorCallbacks) != 0) {
    EndStreamAdaptor(instance);
    return 0;
  }
  {
    StateLock lock(state);
    StoreAtomic<uint8_t>(state->average_bitrate_mode, 1);
    state->current_kbps = 0;
    // Never the previous stream's length; 0 when the host cannot seek in this one.
    PublishStreamLocked(instance, FirstLengthMsLocked(state));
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
  // One word, so that the flag and the target always travel together and
  // the latest request replaces any the thread has not taken yet.
  StoreAtomic(StateOf(instance)->seek_request, kSeekPending | target_ms);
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
