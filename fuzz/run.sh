#!/usr/bin/env bash
# Builds the fuzz target (preset native-fuzz), replays the regression cases
# and the seed corpus (ctest's fuzz_replay), then fuzzes for SECONDS
# (default 60) from the committed corpus and the seeds. --no-replay skips
# the replay, for a caller that has just run it (scripts/test.sh).
# New corpus entries stay in build/native-fuzz/fuzz/corpus between runs; a
# crashing input lands in build/native-fuzz/fuzz/artifacts/: once the plug-in
# is fixed, commit it to fuzz/regressions/.
set -euo pipefail
replay=1
if [ "${1:-}" = --no-replay ]; then replay=0; shift; fi
seconds=${1:-60}
cd "$(dirname "$0")/.."

cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz
if [ $replay = 1 ]; then ctest --preset native-fuzz; fi
work=build/native-fuzz/fuzz
fuzzer=build/native-fuzz/plugin_fuzzer
. build/native-fuzz/sanitizer.env

mkdir -p "$work/corpus" "$work/artifacts"
echo "fuzz: $seconds s"
# 13 header bytes plus the 64 KiB the target reads of a stream. New inputs go
# to the first folder; the committed corpus and the seeds are read only.
"$fuzzer" -max_total_time="$seconds" -max_len=65549 -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" fuzz/corpus "$work/seeds" \
  2>"$work/fuzz.log" || {
  tail -80 "$work/fuzz.log"
  echo "fuzz: failure; the input is in $work/artifacts/, the log in $work/fuzz.log" >&2
  exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::|Done )' "$work/fuzz.log" || tail -5 "$work/fuzz.log"
echo "fuzz: corpus now $(ls "$work/corpus" | wc -l) files"
