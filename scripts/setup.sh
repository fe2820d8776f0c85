#!/usr/bin/env bash
# Installs every Debian package the two builds, their tests and tools need.
# Idempotent: quiet and quick when everything is already there. Run as root.
#
#   scripts/setup.sh           install what is missing
#   scripts/setup.sh --check   only tell: exit 0 when everything is there, 1 if not
# Everything is installed without recommends, so each tool a run needs is
# named here: llvm-14, for one, brings llvm-symbolizer, without which clang's
# sanitizer runtimes cannot name a frame or match a leak suppression.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libogg-dev libvorbis-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  googletest libgtest-dev
  vorbis-tools sox
  alsa-utils
  dpkg-dev
  clang libclang-rt-14-dev llvm-14 clang-tidy valgrind patch
  zip unzip python3
)

case ${1:-} in
  "") check_only=0 ;;
  --check) check_only=1 ;;
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) echo "setup: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac

# One query for all of them: a call costs tens of milliseconds.
have_all() {
  dpkg --print-foreign-architectures | grep -qx i386 || return 1
  local installed
  installed=$(dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | grep -c '^ii') || true
  [ "$installed" -eq ${#packages[@]} ]
}

# Source packages need a deb-src entry; add one that mirrors the archive
# already configured for binary packages, so no address is written here.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local src=/etc/apt/sources.list.d/debian.sources
  if [ -f "$src" ]; then
    sed -n '/^Types: deb$/,/^$/p' "$src" | sed 's/^Types: deb$/Types: deb-src/' \
      > /etc/apt/sources.list.d/plugin-deb-src.sources
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list \
      > /etc/apt/sources.list.d/plugin-deb-src.list
  fi
  touch /var/lib/apt/.plugin-needs-update
}

if [ $check_only = 1 ]; then
  have_all && grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ &&
    [ ! -e /var/lib/apt/.plugin-needs-update ]
  exit
fi
ensure_deb_src
if have_all && [ ! -e /var/lib/apt/.plugin-needs-update ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages; run this script as root" >&2
  exit 1
fi

echo "setup: installing build and test packages (this takes a few minutes once)" >&2
dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
rm -f /var/lib/apt/.plugin-needs-update
