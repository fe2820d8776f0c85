// The configuration page, read by raw slot offset.
#include <string.h>

#include <vector>

#include "tests/support/record_slots.h"
#include "tests/support/test_support.h"

namespace {

// Drives the configuration page as a host would: Configure fills in a page pointer, the page's own
// procedure is called with a message number, and RecordingSend logs in g_sent what the procedure
// sends back. The log is shared by the tests, so a test clears it before the calls it examines.
// Message 260 is the last one sent to a page, and no test reads that page afterwards.
struct SentMessage {
  intptr_t handle;
  int message, zero;
  intptr_t value;
};
std::vector<SentMessage> g_sent;

intptr_t PLUGIN_CALL RecordingSend(intptr_t handle, int message, int zero, intptr_t value) {
  g_sent.push_back({handle, message, zero, value});
  // Two distinct replies show which one is passed on: 777 can only come from message 65820, while
  // 5 would betray another call's result.
  return message == 65820 ? 777 : 5;
}

using PageProc = int(PLUGIN_CALL*)(intptr_t, int, void*, intptr_t, SendControlMessageFn);

// Configure over a raw record; returns the raw page.
uintptr_t* NewPage() {
  uintptr_t record[8];
  for (uintptr_t& slot : record) slot = 0xFEED0000u;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(Plugin().Configure(reinterpret_cast<ConfigRecord*>(record)), 1);
  for (size_t i = 0; i < 8; ++i) {
    if (i != Slot(8)) {
      EXPECT_EQ(record[i], 0xFEED0000u) << "record slot " << i * 4;
    }
  }
  return reinterpret_cast<uintptr_t*>(record[Slot(8)]);
}

void ExpectFreshPage(const uintptr_t* page) {
  EXPECT_EQ(page[Slot(4)], 1u);
  EXPECT_NE(page[Slot(8)], 0u);
  const auto* control = reinterpret_cast<const intptr_t*>(page[Slot(0)]);
  const intptr_t expected[] = {-300, 100, 20, 25, 200, 100, 0, 0, 4099, 0, 0};
  for (size_t i = 0; i < 11; ++i) {
    // This slot holds a pointer to text, so the 0 at index 6 of the expected values is only a
    // filler; the text is compared below.
    if (i == Slot(24)) continue;
    EXPECT_EQ(control[i], expected[i]) << "control byte offset " << i * 4;
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(control[Slot(24)]), "Ded Avorod Edadod OV2");
}

int Send(uintptr_t* page, int message) {
  auto proc = reinterpret_cast<PageProc>(page[Slot(8)]);
  return proc(42, message, page, 9, RecordingSend);
}

TEST(ConfigPage, SetUpSendsThreeMessagesPassingTheQueriedValueOn) {
  uintptr_t* page = NewPage();
  ExpectFreshPage(page);
  g_sent.clear();
  EXPECT_EQ(Send(page, 259), 0);
  ASSERT_EQ(g_sent.size(), 3u);
  // The 42 is the handle given to Send, and the last value, 777, is the reply to the second
  // message.
  const SentMessage expected[] = {{42, 65815, 0, 12}, {42, 65820, 0, 0}, {42, 65805, 0, 777}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_sent[i].handle, expected[i].handle);
    EXPECT_EQ(g_sent[i].message, expected[i].message);
    EXPECT_EQ(g_sent[i].zero, expected[i].zero);
    EXPECT_EQ(g_sent[i].value, expected[i].value);
  }
  EXPECT_EQ(Send(page, 260), 0);
}

TEST(ConfigPage, OtherMessagesChangeNothing) {
  uintptr_t* page = NewPage();
  uintptr_t page_before[3];
  intptr_t control_before[11];
  memcpy(page_before, page, sizeof page_before);
  memcpy(control_before, reinterpret_cast<void*>(page[0]), sizeof control_before);
  g_sent.clear();
  // 258 and 261 lie just outside the two messages used elsewhere, 259 and 260, so a range test
  // that is one too wide shows here.
  for (int message : {0, 1, 256, 257, 258, 261, 0x1003, -1}) {
    EXPECT_EQ(Send(page, message), 0) << message;
  }
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(memcmp(page_before, page, sizeof page_before), 0);
  EXPECT_EQ(memcmp(control_before, reinterpret_cast<void*>(page[0]), sizeof control_before), 0);
  EXPECT_EQ(Send(page, 260), 0);
}

TEST(ConfigPage, TwoPagesAreIndependent) {
  uintptr_t* first = NewPage();
  uintptr_t* second = NewPage();
  ASSERT_NE(first, second);
  EXPECT_NE(first[0], second[0]) << "each page has its own controls";
  EXPECT_EQ(Send(first, 260), 0);
  // Checked after the first page has had its 260, so state shared between the pages would show as
  // a changed second page.
  ExpectFreshPage(second);
  EXPECT_EQ(Send(second, 260), 0);
}

}  // namespace
