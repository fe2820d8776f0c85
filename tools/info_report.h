// The plug-in's own report of a stream (GetInfo) as lines of text.
#pragma once

#include <string>
#include <vector>

#include "plugin/host_interface.h"

struct InfoFields {
  std::string title, format, audio;
  intptr_t stereo = 0;
  intptr_t length_ms = 0;
};

// False when GetInfo has nothing to report (returns 0).
bool ReadInfo(PluginInstance* instance, InfoFields* fields);

// Remembers what was last shown, so that repeated notifications of the same
// facts print nothing.
class InfoChanges {
 public:
  // "title: ...", "format: ...", "audio: ..." for each field that changed.
  std::vector<std::string> Update(const InfoFields& fields);

 private:
  bool any_ = false;
  InfoFields shown_;
};

// Every field, for --info.
std::vector<std::string> FullReport(const InfoFields& fields);
