// The four functions the module exports, undecorated, in the C calling convention.
#pragma once

#include "plugin/host_interface.h"

// Entries called from outside keep the host's stack alignment promise only
// to 4 bytes; realign so vector code inside is safe. The native build's
// version script keeps everything else hidden.
#define PLUGIN_ENTRY __attribute__((visibility("default"), force_align_arg_pointer))

extern "C" {
PLUGIN_ENTRY const PluginDescriptor* PLUGIN_CALL Query(void) noexcept;
PLUGIN_ENTRY int PLUGIN_CALL Initialise(PluginInstance* instance) noexcept;
PLUGIN_ENTRY int PLUGIN_CALL Shutdown(PluginInstance* instance) noexcept;
PLUGIN_ENTRY int PLUGIN_CALL Configure(ConfigRecord* record) noexcept;
}
