#!/usr/bin/env bash
# Plays a file through the plug-in: the real 32-bit DLL, driven by the
# reference host plughost.exe under Wine (the bundled demo when no file is
# given). The arguments go to plughost as they are, and paths in them (the
# file, -o, --module) mean what they mean in the folder it is called from:
#
#   scripts/play.sh song.ogg -o song.wav
#   scripts/play.sh --help        plughost's own usage
#
# Before that it installs the packages, fetches the decoder's sources,
# configures and builds the win32 preset's plughost and DLL, and makes the
# Wine prefix, each only when needed and each with one line on stderr; a
# call with everything up to date goes straight to plughost. A step that
# fails shows its error output and a line naming the step, and exits 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win32
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# failed CAUSE: shows what the failed step printed, then the cause in one line.
failed() {
  if grep -q '^FAILED: ' "$log"; then
    # A compiler's errors follow ninja's FAILED line.
    sed -n '/^FAILED: /,$p' "$log" | head -n 60 >&2
    echo "play: the build failed: the compiler's errors are above" >&2
  else
    tail -n 30 "$log" >&2
    echo "play: $1" >&2
  fi
  exit 1
}

# step WHAT CAUSE COMMAND...: one line, then COMMAND in the repository, its
# output kept for a failure.
step() {
  local what=$1 cause=$2
  shift 2
  echo "play: $what" >&2
  (cd "$root" && "$@") >"$log" 2>&1 || failed "$cause"
}

# The same for a step that is mostly quick: its line only once it has taken
# longer than a second.
quiet_step() {
  local what=$1 cause=$2
  shift 2
  (cd "$root" && "$@") >"$log" 2>&1 &
  local pid=$! i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && echo "play: $what" >&2
  wait "$pid" || failed "$cause"
}

if ! bash "$root/scripts/setup.sh" --check; then
  step "installing the packages (first run: a few minutes)" \
    "installing the packages failed (scripts/setup.sh, which needs root)" bash scripts/setup.sh
fi
if [ ! -f "$root/third_party/libogg-1.3.5/.fetched" ] || [ ! -f "$root/third_party/libvorbis-1.3.7/.fetched" ]; then
  step "fetching the decoder's sources (Debian's libogg and libvorbis)" \
    "fetching the decoder's sources failed (scripts/fetch_sources.sh)" bash scripts/fetch_sources.sh
fi
# The build re-runs CMake by itself when a CMakeLists.txt changes; only the
# presets need a configure of their own.
if [ ! -f "$build/build.ninja" ] || [ "$root/CMakePresets.json" -nt "$build/build.ninja" ]; then
  step "configuring the win32 build" "configuring failed: CMake's errors are above" cmake --preset win32
fi
# Ninja finds out what changed in a fraction of a second (a dry run cannot
# tell: the build checks its globs first).
if [ -f "$build/plughost.exe" ]; then
  quiet_step "building the plug-in and plughost (what changed)" "the build failed; its output ends above" \
    cmake --build "$build" --target plughost
else
  step "building the plug-in and plughost (first run: about a minute)" \
    "the build failed; its output ends above" cmake --build "$build" --target plughost
fi
if [ ! -d "$build/wineprefix" ]; then
  step "making the Wine prefix (first run: a few seconds)" "making the Wine prefix failed (wineboot --init)" \
    bash -c "source '$build/wine.env'"
fi

source "$build/wine.env"
exec "$WINE" "$build/plughost.exe" "$@"
