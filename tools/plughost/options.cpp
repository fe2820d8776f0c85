/*
 * Turns the argument list into an Options record in a single left-to-right pass, then rejects
 * combinations that contradict each other. Each argument is either the one FILE or an option,
 * whose value may be attached or taken from the next argument. The first problem ends the parse
 * with its message in *error, leaving the record partly filled, so callers must not use it after a
 * false return.
 */
#include "tools/plughost/options.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

const char kUsageText[] =
    "usage: plughost [options] [FILE]\n"
    "Plays an Ogg Vorbis file through the input plug-in, as the player does.\n"
    "Without FILE it plays the bundled demo; an empty FILE is a usage error.\n"
    "\n"
    "  -o FILE.wav    write the PCM as a WAV file; a later link with another\n"
    "                 rate or channel count goes to FILE.2.wav, FILE.3.wav, ...\n"
    "  -o -           write WAV to stdout (report lines then go to stderr); not\n"
    "                 onto a terminal. In a file, the header gets the sizes\n"
    "  --seek MS      start playing MS milliseconds into the stream; a seek the\n"
    "                 plug-in ignores (past the end, or --stream) is reported\n"
    "  --stream       serve the file as a stream that cannot seek\n"
    "  --realtime     play at real-time pace through a 500 ms sound buffer, as a\n"
    "                 player's output does; on a terminal, space pauses and\n"
    "                 resumes, left and right seek 10 s, q stops\n"
    "  --info         open, print what the plug-in reports right after Open,\n"
    "                 close; what it decodes meanwhile is dropped\n"
    "  --about        print the plug-in's descriptor and configuration page\n"
    "  --module PATH  load another plug-in module\n"
    "  -q             no report lines and no progress while playing\n"
    "  --help         print this text\n"
    "\n"
    "exit codes: 0 done, 1 the WAV cannot be written or --info gets no report,\n"
    "2 usage, 3 FILE unreadable, 4 module unusable, 5 not Ogg Vorbis,\n"
    "6 the plug-in stopped responding, 130 interrupted (Ctrl-C; the WAV is\n"
    "finished with what had played)\n";

namespace {

// 0 when the text is a number of milliseconds that fits, 1 when it is not a
// whole number, 2 when it is one but too large.
int ParseMs(const char* text, uint32_t* value) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so the
  // first character must be a digit. This also catches empty text.
  if (*text < '0' || *text > '9') return 1;
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = strtoull(text, &end, 10);
  // Trailing characters are tested before the range, so "10s" is reported as not a number, however
  // large its digits.
  if (*end != '\0') return 1;
  // errno catches what overflows unsigned long long; the comparison catches the rest, so
  // 4294967295 passes and 4294967296 returns 2.
  if (errno != 0 || parsed > UINT32_MAX) return 2;
  *value = static_cast<uint32_t>(parsed);
  return 0;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  bool options_done = false;
  // An alias, so setting it below also sets the caller's has_file.
  bool& have_file = options->has_file;
  const int argc = static_cast<int>(args.size());
  for (int i = 0; i < argc; ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a FILE name, and after "--" so does everything else, even names
    // starting with a dash.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (have_file) {
        *error = "more than one FILE given ('" + options->file + "', '" + arg + "')";
        return false;
      }
      // An unset variable in a script must not pass for the demo.
      if (arg.empty()) {
        *error = "the FILE argument is empty (give no FILE at all for the demo)";
        return false;
      }
      options->file = arg;
      have_file = true;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Long options also take their value as --name=value.
    std::string name = arg;
    std::string inline_value;
    bool has_inline = false;
    // The split is at the first equals sign, so "--output=a=b.wav" yields the value "a=b.wav".
    // Short options are not split: "-o=x" stays whole and ends up as unknown.
    size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inline_value = arg.substr(equals + 1);
      has_inline = true;
    }
    // The next argument is consumed whatever it looks like, which lets "-o -" work; it also means
    // "--seek --info" tries "--info" as the number. An empty value fails like a missing one,
    // whether from "--output=" or a separate empty argument.
    auto value = [&](std::string* out) {
      if (has_inline) {
        *out = inline_value;
      } else if (i + 1 < argc) {
        *out = args[++i];
      } else {
        out->clear();
      }
      if (out->empty()) *error = "option " + name + " needs a value";
      return !out->empty();
    };
    auto flag = [&](bool* out) {
      if (has_inline) {
        *error = "option " + name + " takes no value";
        return false;
      }
      *out = true;
      return true;
    };
    bool ok;
    if (name == "-o" || name == "--output") {
      ok = value(&options->output);
    } else if (name == "--module") {
      ok = value(&options->module);
    } else if (name == "--seek") {
      std::string text;
      ok = value(&text);
      // With no value, parsed stays 0 so that the "needs a value" message is not overwritten.
      int parsed = ok ? ParseMs(text.c_str(), &options->seek_ms) : 0;
      if (parsed == 1) *error = "--seek wants milliseconds as a whole number, not '" + text + "'";
      if (parsed == 2) *error = "--seek " + text + " is too large: at most 4294967295 ms (about 49 days)";
      if (parsed != 0) ok = false;
      // Kept apart from seek_ms so that "--seek 0" still counts as a request in the checks below.
      options->has_seek = ok;
    } else if (name == "--stream") {
      ok = flag(&options->stream);
    } else if (name == "--realtime") {
      ok = flag(&options->realtime);
    } else if (name == "--info") {
      ok = flag(&options->info);
    } else if (name == "--about") {
      ok = flag(&options->about);
    } else if (name == "-q" || name == "--quiet") {
      ok = flag(&options->quiet);
    } else if (name == "--help" || name == "-h") {
      ok = flag(&options->help);
    } else {
      *error = "unknown option '" + arg + "' (try --help)";
      ok = false;
    }
    if (!ok) return false;
  }

  // Help wins over conflicting options, but a bad argument anywhere on the line has already failed
  // in the loop.
  if (options->help) return true;
  if (options->about && (have_file || !options->output.empty() || options->has_seek ||
                         options->stream || options->info || options->realtime)) {
    *error = "--about takes only --module";
    return false;
  }
  // --stream remains allowed with --info, since it affects how the file is opened rather than what
  // is played.
  if (options->info && (!options->output.empty() || options->has_seek)) {
    *error = "--info reports and closes, so -o and --seek make no sense with it";
    return false;
  }
  if (options->info && options->realtime) {
    *error = "--info reports and closes, so --realtime makes no sense with it";
    return false;
  }
  return true;
}
