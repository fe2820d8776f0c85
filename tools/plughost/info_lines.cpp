/*
 * Turns a stream report into printable UTF-8 lines, either just the texts that changed since the
 * previous call or the complete set.
 */
#include "tools/plughost/info_lines.h"

#include "tools/plughost/progress.h"
#include "tools/plughost/text.h"

std::vector<std::string> InfoChanges::Update(const InfoReport& report) {
  std::vector<std::string> lines;
  // The comparison uses the plug-in's raw bytes, and shown_ keeps those too; conversion happens
  // only for a line about to be printed.
  if (!any_ || report.title != shown_.title) lines.push_back("title: " + AnsiToUtf8(report.title));
  if (!any_ || report.format != shown_.format) lines.push_back("format: " + AnsiToUtf8(report.format));
  if (!any_ || report.audio != shown_.audio) lines.push_back("audio: " + AnsiToUtf8(report.audio));
  shown_ = report;
  any_ = true;
  return lines;
}

std::vector<std::string> FullReport(const InfoReport& report) {
  std::vector<std::string> lines = {
      "title: " + AnsiToUtf8(report.title),
      "format: " + AnsiToUtf8(report.format),
      "audio: " + AnsiToUtf8(report.audio),
      std::string("stereo: ") + (report.stereo != 0 ? "yes" : "no"),
  };
  // 0 means the plug-in does not know (a stream that cannot seek).
  std::string length = std::to_string(report.length_ms) + " ms";
  // A known length of 65000 puts the clock form first and "(65000 ms)" after it.
  if (report.length_ms > 0) length = FormatClock(static_cast<int>(report.length_ms)) + " (" + length + ")";
  lines.push_back("length: " + length);
  return lines;
}
