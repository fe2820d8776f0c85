// The four functions the module exports, undecorated, in the C calling convention.
#pragma once

#include "plugin/host_interface.h"

// The native build's version script keeps everything else hidden.
#define PLUGIN_EXPORT __attribute__((visibility("default")))

extern "C" {
PLUGIN_EXPORT PLUGIN_REALIGN const PluginDescriptor* PLUGIN_CALL Query(void) noexcept;
PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Initialise(PluginInstance* instance) noexcept;
PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Shutdown(PluginInstance* instance) noexcept;
PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Configure(ConfigRecord* record) noexcept;
}
