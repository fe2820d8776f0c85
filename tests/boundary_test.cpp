// The module's exports, descriptor and instance record, read by raw slot
// offset rather than through our own header, so a layout fault shows.
#include <string.h>

#include <string>

#include "tests/support/record_slots.h"
#include "tests/support/test_support.h"

namespace {

// Checks the plug-in's records as arrays of pointer-sized slots. The descriptor's slots are
// compared with fixed values; the instance record is filled with known values first, so that
// comparing it after Initialise tells written slots from untouched ones. The last test puts its
// own function in the Close slot and counts how often Shutdown goes through it.
constexpr uintptr_t kCanary = 0x5A5A0000u;

int PLUGIN_CALL RawOutputOpen(int, int, int) { return 7; }
int PLUGIN_CALL RawOutputWrite(int, OutputBlock*) { return 1; }
int PLUGIN_CALL RawOutputClose(int) { return 1; }
int PLUGIN_CALL RawNotify(int, int) { return 1; }
int PLUGIN_CALL RawStreamRead(void*, int, int* delivered) {
  *delivered = 0;
  return 1;
}
int PLUGIN_CALL RawStreamSeek(int, int, int*) { return 0; }

TEST(Descriptor, QueryReturnsOneStaticRecordWithTheExactFields) {
  const auto* raw = reinterpret_cast<const uintptr_t*>(Plugin().Query());
  ASSERT_EQ(reinterpret_cast<const uintptr_t*>(Plugin().Query()), raw);
  EXPECT_EQ(raw[Slot(0)], 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw[Slot(4)]), "DudOzudav UR2");
  EXPECT_EQ(raw[Slot(8)], raw[Slot(4)]) << "both names share one storage";
  std::string notice = reinterpret_cast<const char*>(raw[Slot(12)]);
  EXPECT_NE(notice.find("2026"), std::string::npos) << notice;
  EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(raw[Slot(16)], 5u);
  static const char kTypes[] = "ogg\0audio/x-vorbis\0";
  // sizeof counts the literal's implicit terminator too, so 20 bytes are compared: the two strings
  // with their terminators, then the empty string that ends the list.
  EXPECT_EQ(memcmp(reinterpret_cast<const char*>(raw[Slot(20)]), kTypes, sizeof kTypes), 0);
  EXPECT_EQ(raw[Slot(24)], 0u);
  EXPECT_EQ(raw[Slot(28)], 16u);
  EXPECT_EQ(raw[Slot(32)], 0u);
}

TEST(InstanceRecord, InitialiseWritesExactlyTheOperationSlotsAndTheState) {
  uintptr_t raw[Slot(120) + 8];
  // A different value per slot also exposes one slot copied over another. The eight slots from
  // byte 120 on catch writes beyond the fields used here.
  for (size_t i = 0; i < sizeof raw / sizeof raw[0]; ++i) raw[i] = kCanary + i;
  raw[Slot(4)] = reinterpret_cast<uintptr_t>(&RawOutputOpen);
  raw[Slot(8)] = reinterpret_cast<uintptr_t>(&RawOutputWrite);
  raw[Slot(12)] = reinterpret_cast<uintptr_t>(&RawOutputClose);
  raw[Slot(20)] = reinterpret_cast<uintptr_t>(&RawNotify);
  raw[Slot(112)] = reinterpret_cast<uintptr_t>(&RawStreamRead);
  raw[Slot(116)] = reinterpret_cast<uintptr_t>(&RawStreamSeek);
  uintptr_t before[sizeof raw / sizeof raw[0]];
  memcpy(before, raw, sizeof raw);

  auto* instance = reinterpret_cast<PluginInstance*>(raw);
  ASSERT_EQ(Plugin().Initialise(instance), 1);

  for (size_t i = 0; i < sizeof raw / sizeof raw[0]; ++i) {
    bool written = (i >= Slot(44) && i <= Slot(64)) || i == Slot(108);
    if (written) {
      EXPECT_NE(raw[i], before[i]) << "slot at byte " << i * 4 << " not written";
      // The old value was not zero, so a slot merely cleared would pass the comparison above; this
      // check rejects it.
      EXPECT_NE(raw[i], 0u);
    } else {
      EXPECT_EQ(raw[i], before[i]) << "slot at byte " << i * 4 << " touched";
    }
  }
  auto noop = reinterpret_cast<int(PLUGIN_CALL*)(void*, ...)>(raw[Slot(48)]);
  // Four extra arguments of mixed types, then none: the result must be 1 whatever is passed.
  EXPECT_EQ(noop(raw, 1, 2, "three", 4.0), 1);
  EXPECT_EQ(noop(raw), 1);
  // Shutdown with no playback ever opened: the Close it calls has nothing to do.
  EXPECT_EQ(Plugin().Shutdown(instance), 1);
  EXPECT_EQ(raw[Slot(36)], before[Slot(36)]) << "no thread ever touched the output slot";
}

int g_close_calls = 0;
CloseFn g_real_close = nullptr;
int PLUGIN_CALL RecordingClose(PluginInstance* instance) {
  ++g_close_calls;
  return g_real_close(instance);
}

TEST(InstanceRecord, ShutdownClosesThroughTheCloseSlot) {
  PluginHarness harness;
  g_close_calls = 0;
  // Saved before the slot is replaced. Read afterwards, it would hold RecordingClose, which would
  // then call itself without end.
  g_real_close = harness.instance.Close;
  harness.instance.Close = RecordingClose;
  ASSERT_EQ(harness.OpenFixture("stereo44.ogg"), 1);
  // The test never calls Close itself, so the one OutputClose counted below comes from Shutdown.
  EXPECT_EQ(Plugin().Shutdown(&harness.instance), 1);
  EXPECT_EQ(g_close_calls, 1);
  EXPECT_EQ(harness.host.CountOf(HostCallKind::kOutputClose), 1);
  // Rebind so the harness's own Shutdown has a state to release.
  harness.instance.Close = g_real_close;
  ASSERT_EQ(Plugin().Initialise(&harness.instance), 1);
}

}  // namespace
