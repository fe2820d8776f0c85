// The plug-in's own report of a stream (GetInfo) as texts, for comparing
// and printing.
#pragma once

#include <stdint.h>

#include <string>

#include "plugin/host_interface.h"

struct InfoReport {
  int result = 0;  // GetInfo's; the fields are filled only when it is 1
  std::string title, audio, format;  // "(none)" for a null pointer
  intptr_t stereo = -1, length_ms = -1;
};

InfoReport ReportOf(PluginInstance* instance);
