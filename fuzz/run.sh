#!/usr/bin/env bash
# Builds the fuzz target (preset native-fuzz), replays the regression cases
# and the seed corpus, then fuzzes for SECONDS (default 60).
# New corpus entries stay in build/native-fuzz/fuzz/corpus between runs; a
# crashing input lands in build/native-fuzz/fuzz/artifacts/: once the plug-in
# is fixed, commit it to fuzz/regressions/.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
SUPP="$PWD/fuzz/lsan.supp"

cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz
work=build/native-fuzz/fuzz
fuzzer=build/native-fuzz/plugin_fuzzer
bash fuzz/replay.sh "$fuzzer" "$work/seeds"

mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$SUPP:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
echo "fuzz: $seconds s"
# 13 header bytes plus the 64 KiB the target reads of a stream.
"$fuzzer" -max_total_time="$seconds" -max_len=65549 -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds" \
  2>"$work/fuzz.log" || {
  tail -80 "$work/fuzz.log"
  echo "fuzz: failure; the input is in $work/artifacts/, the log in $work/fuzz.log" >&2
  exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::|Done )' "$work/fuzz.log" || tail -5 "$work/fuzz.log"
echo "fuzz: corpus now $(ls "$work/corpus" | wc -l) files"
