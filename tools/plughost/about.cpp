#include "tools/plughost/about.h"

#include <stdio.h>
#include <string.h>

#include "tools/plughost/exit_codes.h"
#include "tools/plughost/text.h"

namespace {

// Stands for the page's dialog window; the plug-in only hands it back.
constexpr intptr_t kPageHandle = 0x4000;
// What the host answers to every control message.
constexpr intptr_t kAnswer = 1;

// The plug-in's ANSI text, for printing.
std::string Text(const char* text) { return text != nullptr ? AnsiToUtf8(text) : "(none)"; }

intptr_t PLUGIN_CALL RecordingSend(intptr_t handle, int message, int zero, intptr_t value) {
  printf("  send(handle 0x%lx, message %d (0x%X), %d, value %ld) -> %ld\n",
         static_cast<unsigned long>(handle), message, static_cast<unsigned>(message), zero,
         static_cast<long>(value), static_cast<long>(kAnswer));
  return kAnswer;
}

void PrintDescriptor(const PluginDescriptor& d) {
  Print(stdout, "name: " + Text(d.name) + "\n");
  if (d.name_again != d.name) Print(stdout, "name again: " + Text(d.name_again) + "\n");
  Print(stdout, "notice: " + Text(d.notice) + "\n");
  // A list of strings closed by an empty one.
  printf("file types:");
  if (d.file_types != nullptr) {
    for (const char* type = d.file_types; *type != '\0'; type += strlen(type) + 1) {
      Print(stdout, " \"" + Text(type) + "\"");
    }
  }
  printf("\n");
  printf("fields: %ld %ld %ld %ld %ld\n", static_cast<long>(d.field_0),
         static_cast<long>(d.field_16), static_cast<long>(d.field_24),
         static_cast<long>(d.field_28), static_cast<long>(d.field_32));
}

}  // namespace

int PrintAbout(PluginModule& module) {
  const PluginDescriptor* descriptor = module.Query();
  if (descriptor == nullptr) {
    Complain("Query returned no descriptor");
    return kExitBadModule;
  }
  PrintDescriptor(*descriptor);

  ConfigRecord record{};
  if (module.Configure(&record) == 0 || record.page == nullptr) {
    printf("configuration page: none\n");
    return kExitOk;
  }
  ConfigPage* page = record.page;
  printf("configuration page: %ld control(s)\n", static_cast<long>(page->control_count));
  if (page->proc == nullptr) {
    Complain("the configuration page has no procedure");
    return kExitBadModule;
  }
  printf("message %d:\n", kConfigMessageSetUp);
  page->proc(kPageHandle, kConfigMessageSetUp, page, 0, RecordingSend);
  for (intptr_t i = 0; i < page->control_count; ++i) {
    Print(stdout, "control " + std::to_string(i + 1) + ": " + Text(page->controls[i].text) + "\n");
  }
  // The page frees itself on this one; nothing of it may be touched after.
  printf("message %d\n", kConfigMessageRelease);
  page->proc(kPageHandle, kConfigMessageRelease, page, 0, RecordingSend);
  fflush(stdout);
  return kExitOk;
}
