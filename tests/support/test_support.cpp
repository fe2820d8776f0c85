#include "tests/support/test_support.h"

std::string FixturePath(const char* name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::vector<unsigned char> FixtureBytes(const char* name) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(FixturePath(name).c_str(), &bytes)) {
    ADD_FAILURE() << "cannot read fixture " << name;
  }
  return bytes;
}

PluginHarness::PluginHarness() { EXPECT_TRUE(Initialise()); }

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
