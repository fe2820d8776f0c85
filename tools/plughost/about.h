// --about: the plug-in's descriptor and its configuration page.
#pragma once

#include "host/plugin_module.h"

// Prints to stdout; returns an exit code.
int PrintAbout(PluginModule& module);
