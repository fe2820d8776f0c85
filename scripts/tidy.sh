#!/usr/bin/env bash
# clang-tidy, with the checks of .clang-tidy, over every source file of
# plugin/, playback/, platform/, host/ and reference/ as each build given
# compiles it (its compile_commands.json): the native build and the win32
# one see different platform sources and a different size of long. Fails on
# any finding.
#   scripts/tidy.sh BUILD_DIR...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for build in "$@"; do
  # The files to check, and the commands clang can read: a cross build's
  # commands lose the options only GCC knows and gain the target and the
  # C++ headers of its compiler, which clang does not find by itself.
  db="$work/$(basename "$build")"
  mkdir -p "$db"
  python3 - "$build/compile_commands.json" "$root" "$db" <<'PY'
import json, re, shlex, subprocess, sys
entries = json.load(open(sys.argv[1]))
dirs = tuple(f"{sys.argv[2]}/{d}/" for d in ("plugin", "playback", "platform", "host", "reference"))
gcc_only = re.compile(r"-fno-keep-inline-dllexport|-flto.*|-ffat-lto-objects|-fprofile-.*|-Wno-missing-profile")
kept, files = [], set()
for e in entries:
    if not e["file"].startswith(dirs):
        continue
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    compiler = args[0]
    match = re.search(r"([^/]*-mingw32)-g\+\+$", compiler)
    if match:
        probe = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True)
        headers = [line.strip() for line in probe.stderr.splitlines() if line.startswith(" ") and "/c++" in line]
        args = ([compiler, f"--target={match.group(1)}"] + [f"-isystem{h}" for h in headers] +
                [a for a in args[1:] if not gcc_only.fullmatch(a)])
    kept.append({"directory": e["directory"], "file": e["file"], "arguments": args})
    files.add(e["file"])
json.dump(kept, open(f"{sys.argv[3]}/compile_commands.json", "w"))
open(f"{sys.argv[3]}/files", "w").write("".join(f + "\n" for f in sorted(files)))
PY
  echo "tidy: $(wc -l <"$db/files") files as $build compiles them"
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$db" --quiet <"$db/files" >"$db/log" 2>&1 || status=1
  # "N warnings generated" counts the system headers' warnings, which the
  # header filter hides.
  grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$|^$' "$db/log" || true
done
[ $status = 0 ] && echo "tidy: no findings"
exit $status
