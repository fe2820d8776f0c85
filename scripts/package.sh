#!/usr/bin/env bash
# Makes the release archive dist/vorbis_input-<version>-win32.zip: builds the
# win32 preset (only what changed), zips the staged files with cpack, checks
# the archive against the build and copies it, with its SHA-256 file, to dist/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/fetch_sources.sh

build=build/win32
cmake --preset win32 >/dev/null
cmake --build --preset win32

rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" >/dev/null
shopt -s nullglob
archives=("$build"/package/*.zip)
if [ ${#archives[@]} -ne 1 ]; then
  echo "package: expected one archive in $build/package, found ${#archives[@]}" >&2
  exit 1
fi
archive=${archives[0]}

python3 packaging/check_package.py "$build/packaging/package.json" --zip "$archive"

mkdir -p dist
cp "$archive" "$archive.sha256" dist/
echo "package: dist/$(basename "$archive")"
