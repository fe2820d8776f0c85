#!/usr/bin/env bash
# Makes the release archive dist/vorbis_input-<version>-win32.zip: builds the
# win32 preset (only what changed), zips the staged files with cpack, checks
# the archive against the build and copies it, with its SHA-256 file, to dist/.
#
#   scripts/package.sh    (no arguments)
set -euo pipefail
case ${1:-} in
  "") ;;
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) echo "package: takes no arguments, not '$1' (try --help)" >&2; exit 2 ;;
esac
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
echo "package: dist/$(basename "$archive") and its checksum, dist/$(basename "$archive").sha256"
