// plughost: plays an Ogg Vorbis file through the input plug-in module the
// way the player does, for trying the plug-in out and for end-to-end tests.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "host/read_file.h"
#include "tools/plughost/about.h"
#include "tools/plughost/exit_codes.h"
#include "tools/plughost/options.h"
#include "tools/plughost/playback.h"

#ifndef PLUGHOST_DEMO_PATH
#error "the build defines PLUGHOST_DEMO_PATH"
#endif

void Complain(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "plughost: %s\n", text);
  fflush(stderr);
}

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    Complain("%s", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    fputs(kUsageText, stdout);
    return kExitOk;
  }

  PluginModule module;
  const char* module_path = options.module.empty() ? DefaultModulePath() : options.module.c_str();
  if (!module.Load(module_path)) {
    Complain("%s", module.error().c_str());
    return kExitBadModule;
  }
  if (options.about) return PrintAbout(module);

  const std::string path = options.file.empty() ? PLUGHOST_DEMO_PATH : options.file;
  std::vector<unsigned char> bytes;
  errno = 0;
  if (!ReadWholeFile(path.c_str(), &bytes)) {
    Complain("cannot read %s: %s", path.c_str(), errno != 0 ? strerror(errno) : "read error");
    return kExitUnreadableFile;
  }
  if (options.info) return ShowInfo(module, options, path, std::move(bytes));
  return PlayFile(module, options, path, std::move(bytes));
}
