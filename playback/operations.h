// The operations that start and stop playback, which Initialise installs
// into the instance record; the host calls them on its own threads (thread
// rules beside the slots in plugin/host_interface.h).
#pragma once

#include "plugin/host_interface.h"

PLUGIN_REALIGN int PLUGIN_CALL SetFileName(PluginInstance* instance, const char* name) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Open(PluginInstance* instance) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Close(PluginInstance* instance) noexcept;
PLUGIN_REALIGN int PLUGIN_CALL Seek(PluginInstance* instance, unsigned int target_ms) noexcept;
