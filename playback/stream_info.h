// GetInfo, the operation that answers the host's questions about the stream;
// the host calls it on its own threads (thread rules beside the slot in
// plugin/host_interface.h).
#pragma once

#include "plugin/host_interface.h"

PLUGIN_REALIGN int PLUGIN_CALL GetInfo(PluginInstance* instance, StreamInfo* info) noexcept;
