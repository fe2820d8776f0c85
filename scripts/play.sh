#!/usr/bin/env bash
# Builds the 32-bit DLL and the reference host, then plays a file through the
# plug-in under Wine (the bundled demo when no file is given). Arguments are
# passed to plughost, e.g. `scripts/play.sh song.ogg -o song.wav`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/fetch_sources.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null

build=build/win32
source "$build/wine.env"
exec "$WINE" "$build/plughost.exe" "$@"
