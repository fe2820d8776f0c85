#!/usr/bin/env bash
# The archive's tools/plughost.exe as a user runs it, under Wine: unpacked,
# from another folder, it finds vorbis_input.dll in the folder above its own
# and plays its demo, and reports on a file.
#
#   run_packaged_plughost.sh ARCHIVE WORK_DIR FIXTURE.ogg
set -euo pipefail
archive=$1 work=$2 fixture=$3
rm -rf "$work"
mkdir -p "$work/elsewhere"
unzip -q "$archive" -d "$work"
tool=$(echo "$work"/*/tools/plughost.exe)
cd "$work/elsewhere"
fail() { echo "run_packaged_plughost: $*" >&2; exit 1; }
out=$(wine "$tool" --info "$fixture" 2>&1) || fail "--info failed: $out"
grep -q '^title: A / T' <<<"$out" || fail "--info printed: $out"
out=$(wine "$tool" 2>&1 </dev/null) || fail "the demo did not play: $out"
grep -q '^title: The Fixtures / Demo Tune' <<<"$out" || fail "the demo printed: $out"
grep -q 'played 12\.000 s of audio' <<<"$out" || fail "the demo printed: $out"
echo "tools/plughost.exe found the DLL above it and played the demo"
