#include "tests/support/test_support.h"

#include <stdio.h>
#include <stdlib.h>

PluginModule& Plugin() {
  static PluginModule* module = [] {
    auto* m = new PluginModule;
    if (!m->Load(DefaultModulePath())) {
      fprintf(stderr, "%s\n", m->error().c_str());
      abort();
    }
    return m;
  }();
  return *module;
}

std::string FixturePath(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::vector<unsigned char> FixtureBytes(const char* name) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(FixturePath(name).c_str(), &bytes)) {
    ADD_FAILURE() << "cannot read fixture " << name;
  }
  return bytes;
}

PluginHarness::PluginHarness() {
  host.Bind(&instance);
  EXPECT_EQ(Plugin().Initialise(&instance), 1);
}

PluginHarness::~PluginHarness() { Plugin().Shutdown(&instance); }

int PluginHarness::Open(std::vector<unsigned char> bytes, HostStreamOptions options,
                        const char* name) {
  host.SetStream(std::move(bytes), options);
  instance.SetFileName(&instance, name);
  return instance.Open(&instance);
}

int PluginHarness::OpenFixture(const char* fixture, HostStreamOptions options) {
  return Open(FixtureBytes(fixture), options, fixture);
}

std::vector<HostCall> PluginHarness::Writes() {
  std::vector<HostCall> writes;
  for (const HostCall& call : host.Calls()) {
    if (call.kind == HostCallKind::kOutputWrite) writes.push_back(call);
  }
  return writes;
}

InfoReport ReportOf(PluginHarness& harness) {
  StreamInfo record{};
  InfoReport report;
  report.result = harness.instance.GetInfo(&harness.instance, &record);
  if (report.result == 1) {
    report.title = record.title;
    report.audio = record.audio_text;
    report.format = record.format_text;
    report.stereo = record.stereo;
    report.length_ms = record.length_ms;
  }
  return report;
}
