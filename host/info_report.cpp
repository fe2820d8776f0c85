/*
 * Calls GetInfo once and copies the texts into strings of the report's own, so it stays readable
 * whatever the plug-in later does with its buffers.
 */
#include "host/info_report.h"

namespace {

std::string Text(const char* field) { return field != nullptr ? field : "(none)"; }

}  // namespace

InfoReport ReportOf(PluginInstance* instance) {
  StreamInfo record{};
  InfoReport report;
  report.result = instance->GetInfo(instance, &record);
  if (report.result == 1) {
    report.title = Text(record.title);
    report.audio = Text(record.audio_text);
    report.format = Text(record.format_text);
    report.stereo = record.stereo;
    report.length_ms = record.length_ms;
  }
  return report;
}
