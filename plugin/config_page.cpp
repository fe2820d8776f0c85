// Configure: describes the plug-in's one-control configuration page.
#include "plugin/exports.h"

namespace {

const char kControlText[] = "Ded Avorod Edadod OV2";

enum : int {
  kMessageSetStyle = 65815,   // 0x10117
  kMessageQuery = 65820,      // 0x1011C
  kMessageApply = 65805,      // 0x1010D
};

// Every message gets 0 back, and those without a case are ignored. The page and its controls stay
// allocated until the release message arrives here.
PLUGIN_REALIGN int PLUGIN_CALL ConfigPageProc(intptr_t handle, int message, ConfigPage* page,
                                            intptr_t, SendControlMessageFn send) noexcept {
  switch (message) {
    case kConfigMessageSetUp: {
      send(handle, kMessageSetStyle, 0, 12);
      // The answer is handed back unchanged as the last argument of the next send, so the query
      // has to come first.
      intptr_t answer = send(handle, kMessageQuery, 0, 0);
      send(handle, kMessageApply, 0, answer);
      break;
    }
    case kConfigMessageRelease:
      // The controls go first because their pointer is read out of the page.
      GlobalFree(page->controls);
      GlobalFree(page);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Returns 0 with the record untouched if either allocation fails. Both blocks come from
// GlobalAlloc to match the GlobalFree calls in ConfigPageProc.
extern "C" PLUGIN_EXPORT PLUGIN_REALIGN int PLUGIN_CALL Configure(ConfigRecord* record) noexcept {
  auto* page = static_cast<ConfigPage*>(GlobalAlloc(GPTR, sizeof(ConfigPage)));
  if (page == nullptr) return 0;
  auto* controls = static_cast<ConfigControl*>(GlobalAlloc(GPTR, 1 * sizeof(ConfigControl)));
  if (controls == nullptr) {
    GlobalFree(page);
    return 0;
  }
  record->page = page;
  page->control_count = 1;
  page->controls = controls;
  page->proc = ConfigPageProc;
  controls[0].field_0 = -300;
  controls[0].field_4 = 100;
  controls[0].field_8 = 20;
  controls[0].field_12 = 25;
  controls[0].field_16 = 200;
  controls[0].field_20 = 100;
  // Static text, so the release step has nothing to free for it.
  controls[0].text = kControlText;
  controls[0].field_28 = 0;
  controls[0].field_32 = 0x1003;
  controls[0].field_36 = 0;
  controls[0].field_40 = 0;
  return 1;
}
