// The plug-in's own report of a stream (GetInfo) as the lines plughost prints,
// in UTF-8 (the plug-in's texts are ANSI).
#pragma once

#include <string>
#include <vector>

#include "host/info_report.h"

// Remembers what was last shown, so that repeated notifications of the same
// facts print nothing.
class InfoChanges {
 public:
  // "title: ...", "format: ...", "audio: ..." for each field that changed.
  std::vector<std::string> Update(const InfoReport& report);

 private:
  bool any_ = false;
  InfoReport shown_;
};

// Every field, for --info.
std::vector<std::string> FullReport(const InfoReport& report);
