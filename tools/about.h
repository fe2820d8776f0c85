// --about: the plug-in's descriptor and its configuration page.
#pragma once

#include "tests/host/plugin_module.h"

// Prints to stdout; returns an exit code.
int PrintAbout(PluginModule& module);
