// The module's entry points: Query, Initialise and Shutdown.
#include "plugin/exports.h"

#include "playback/operations.h"
#include "playback/playback_state.h"
#include "playback/stream_info.h"
#include "plugin/version.h"

namespace {

const char kName[] = "DudOzudav UR2";
const char kNotice[] = "DudOzudav UR2 " PLUGIN_VERSION_TEXT " Ogg Vorbis input (c) " PLUGIN_YEAR_TEXT;
const char kFileTypes[] = "ogg\0audio/x-vorbis\0";  // the literal adds the closing NUL

const PluginDescriptor kDescriptor = {
    0, kName, kName, kNotice, 5, kFileTypes, 0, 16, 0,
};

PLUGIN_REALIGN int PLUGIN_CALL Noop(PluginInstance*, ...) noexcept { return 1; }

void InstallOperations(PluginInstance* instance) {
  instance->SetFileName = SetFileName;
  instance->Noop = Noop;
  instance->Open = Open;
  instance->Close = Close;
  instance->Seek = Seek;
  instance->GetInfo = GetInfo;
}

}  // namespace

extern "C" {

PLUGIN_EXPORT PLUGIN_REALIGN const PluginDescriptor* PLUGIN_CALL Query(void) noexcept {
  return &kDescriptor;
}

PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Initialise(PluginInstance* instance) noexcept {
  InstallOperations(instance);
  return CreatePlaybackState(instance) ? 1 : 0;
}

PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Shutdown(PluginInstance* instance) noexcept {
  // Through the slot, as the host may have wrapped it.
  instance->Close(instance);
  DestroyPlaybackState(instance);
  return 1;
}

}  // extern "C"
