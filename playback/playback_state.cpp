// The playback state's lifetime: from Initialise to Shutdown.
#include "playback/playback_state.h"

#include "playback/atomic_field.h"

bool CreatePlaybackState(PluginInstance* instance) noexcept {
  // Zero-filled: no stream information and no seek request until the host
  // asks for them, and no adaptor buffer until Open.
  auto* state = static_cast<PlaybackState*>(GlobalAlloc(GPTR, sizeof(PlaybackState)));
  if (state == nullptr) return false;
  instance->state = state;
  InitializeCriticalSection(&state->lock);
  InitializeCriticalSection(&state->report_lock);
  StoreAtomic<int32_t>(state->running, 0);
  return true;
}

void DestroyPlaybackState(PluginInstance* instance) noexcept {
  PlaybackState* state = StateOf(instance);
  DeleteCriticalSection(&state->report_lock);
  DeleteCriticalSection(&state->lock);
  GlobalFree(state);
}
