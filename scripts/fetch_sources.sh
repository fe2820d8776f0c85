#!/usr/bin/env bash
# Fetches Debian's source packages of libogg and libvorbis (with Debian's own
# patches applied) into third_party/, for the Windows build. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p third_party
cd third_party

fetch() {
  local package=$1 directory=$2
  [ -f "$directory/.fetched" ] && return 0
  rm -rf "$directory" "${package}"_*
  apt-get source -qq "$package" >/dev/null 2>&1 || {
    echo "fetch_sources: 'apt-get source $package' failed (is a deb-src entry configured? run scripts/setup.sh as root)" >&2
    exit 1
  }
  if [ ! -d "$directory" ]; then
    echo "fetch_sources: expected $directory after fetching $package; found: $(ls -d ${package}-* 2>/dev/null)" >&2
    exit 1
  fi
  touch "$directory/.fetched"
}

fetch libogg libogg-1.3.5
fetch libvorbis libvorbis-1.3.7
