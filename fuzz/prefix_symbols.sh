#!/usr/bin/env bash
# prefix_symbols.sh IN.a OUT.a PREFIX: a copy of the static library IN.a
# whose every global definition (and every use of it inside the library)
# carries PREFIX, so that a second build of the same sources links beside
# the first. Weak definitions (shared by the two anyway) and what the
# library only uses (libogg, the C library) keep their names.
set -euo pipefail
in=$1 out=$2 prefix=$3
map=$out.symbols
nm --defined-only --extern-only -P "$in" |
  awk -v prefix="$prefix" 'NF >= 2 && $2 ~ /^[TDBRCG]$/ { print $1, prefix $1 }' | sort -u > "$map"
[ -s "$map" ] || { echo "prefix_symbols.sh: no global definitions in $in" >&2; exit 1; }
objcopy --redefine-syms="$map" "$in" "$out"
