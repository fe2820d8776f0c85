// plughost: plays an Ogg Vorbis file through the input plug-in module the
// way the player does, for trying the plug-in out and for end-to-end tests.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "host/plugin_module.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "tools/plughost/about.h"
#include "tools/plughost/exit_codes.h"
#include "tools/plughost/options.h"
#include "tools/plughost/playback.h"
#include "tools/plughost/text.h"

#ifndef PLUGHOST_DEMO_PATH
#error "the build defines PLUGHOST_DEMO_PATH"
#endif

void Complain(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Print(stderr, std::string("plughost: ") + text + "\n");
}

namespace {

bool Exists(const std::string& path) {
  FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

// The module named, or the default one: the build's, found beside the
// program, or, for the plughost of the archive's tools/ folder, in the
// folder above; these come before the system's search, which would take a
// module of that name from the current folder or the PATH. Null, with the
// failure reported, when none loads.
std::unique_ptr<PluginModule> LoadModule(const Options& options) {
  auto module = std::make_unique<PluginModule>();
  std::string path = options.module.empty() ? ModulePathOr(PLUGIN_MODULE_PATH) : options.module;
  const char* chosen = getenv("PLUGIN_MODULE");
  const std::string here = ProgramDirectory();
  if (options.module.empty() && (chosen == nullptr || *chosen == '\0') && !here.empty()) {
    std::string name = path;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    for (const std::string& place : {here + name, here + "../" + name}) {
      if (Exists(place)) {
        path = place;
        break;
      }
    }
  }
  if (module->Load(path.c_str())) return module;
  Complain("%s", module->error().c_str());
  return nullptr;
}

// The demo beside the program (the archive's tools/ folder), else the source tree's.
std::string DemoPath() {
  const std::string here = ProgramDirectory();
  return !here.empty() && Exists(here + "demo.ogg") ? here + "demo.ogg" : PLUGHOST_DEMO_PATH;
}

// The whole file; false with *error set.
bool ReadInput(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
  // The systems disagree on the reason (Windows says "Permission denied").
  if (IsDirectory(path)) {
    *error = "it is a directory";
    return false;
  }
  errno = 0;
  FILE* file = OpenFile(path, "rb");
  if (file == nullptr) {
    *error = errno != 0 ? strerror(errno) : "cannot open it";
    return false;
  }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = ferror(file) == 0;
  if (!ok) *error = errno != 0 ? strerror(errno) : "read error";
  fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) {
    Complain("%s", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    fputs(kUsageText, stdout);
    return kExitOk;
  }
  if (options.output == "-" && IsTerminal(stdout)) {
    Complain("-o - writes binary WAV data, not onto a terminal: redirect stdout to a file or a pipe");
    return kExitUsage;
  }

  CatchInterrupt();
  std::unique_ptr<PluginModule> loaded = LoadModule(options);
  if (loaded == nullptr) return kExitBadModule;
  PluginModule& module = *loaded;
  if (options.about) return PrintAbout(module);

  const std::string path = options.has_file ? options.file : DemoPath();
  std::vector<unsigned char> bytes;
  if (!ReadInput(path, &bytes, &error)) {
    Complain("cannot read %s: %s", path.c_str(), error.c_str());
    return kExitUnreadableFile;
  }
  if (!options.output.empty() && options.output != "-" && SameFile(options.output, path)) {
    Complain("-o %s names the input file, which the WAV would overwrite", options.output.c_str());
    return kExitUsage;
  }
  if (options.info) return ShowInfo(module, options, path, std::move(bytes));
  return PlayFile(module, options, path, std::move(bytes));
}
