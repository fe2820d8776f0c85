/*
 * Fetches the plug-in's stream facts into strings the host owns, then renders them either as lines
 * for what changed since the last call or as one complete report.
 */
#include "tools/info_report.h"

#include "tools/progress.h"

namespace {

std::string Text(const char* field) { return field != nullptr ? field : "(none)"; }

}  // namespace

bool ReadInfo(PluginInstance* instance, InfoFields* fields) {
  StreamInfo record{};
  // A refused request returns before the first assignment, so the caller's fields keep their old
  // values.
  if (instance->GetInfo(instance, &record) == 0) return false;
  fields->title = Text(record.title);
  fields->format = Text(record.format_text);
  fields->audio = Text(record.audio_text);
  fields->stereo = record.stereo;
  fields->length_ms = record.length_ms;
  return true;
}

std::vector<std::string> InfoChanges::Update(const InfoFields& fields) {
  std::vector<std::string> lines;
  // Until the first call has set any_, all three lines are produced, even for empty texts;
  // afterwards only differences are. Stereo and length are stored but never compared.
  if (!any_ || fields.title != shown_.title) lines.push_back("title: " + fields.title);
  if (!any_ || fields.format != shown_.format) lines.push_back("format: " + fields.format);
  if (!any_ || fields.audio != shown_.audio) lines.push_back("audio: " + fields.audio);
  shown_ = fields;
  any_ = true;
  return lines;
}

std::vector<std::string> FullReport(const InfoFields& fields) {
  std::vector<std::string> lines = {
      "title: " + fields.title,
      "format: " + fields.format,
      "audio: " + fields.audio,
      std::string("stereo: ") + (fields.stereo != 0 ? "yes" : "no"),
  };
  // 0 means the plug-in does not know (a stream that cannot seek).
  std::string length = std::to_string(fields.length_ms) + " ms";
  // A length of 0 or less stays as plain "0 ms", without a clock form.
  if (fields.length_ms > 0) length = FormatClock(static_cast<int>(fields.length_ms)) + " (" + length + ")";
  lines.push_back("length: " + length);
  return lines;
}
