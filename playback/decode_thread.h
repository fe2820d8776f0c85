// The decoding thread: one per open playback, started by Open, joined by Close.
#pragma once

#include "plugin/host_interface.h"

// The parameter is the PluginInstance; the exit code is 1.
PLUGIN_REALIGN DWORD WINAPI DecodeThread(LPVOID instance) noexcept;
