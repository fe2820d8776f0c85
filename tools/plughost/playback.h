// The two things plughost does with a file: play it, or report on it.
#pragma once

#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "tools/plughost/options.h"

// Both return an exit code, with any failure already reported.
int PlayFile(PluginModule& module, const Options& options, const std::string& path,
             std::vector<unsigned char> bytes);
int ShowInfo(PluginModule& module, const Options& options, const std::string& path,
             std::vector<unsigned char> bytes);
