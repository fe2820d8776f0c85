#!/usr/bin/env bash
# Builds the fuzz target (preset native-fuzz), replays the regression cases
# and the seed corpus (ctest's fuzz_replay), then fuzzes for SECONDS
# (default 60) from the committed corpus and the seeds.
#
#   fuzz/run.sh [--no-replay] [SECONDS]
#
# --no-replay skips the replay, for a caller that has just run it
# (scripts/test.sh). SECONDS is fuzzing time: libFuzzer first runs every
# input it starts from once (under ASan, about half a minute for the
# committed corpus), and the clock starts after that. The closing lines say
# how long the loading took, how many runs the fuzzing made and what it
# added.
# New corpus entries stay in build/native-fuzz/fuzz/corpus between runs; a
# crashing input lands in build/native-fuzz/fuzz/artifacts/: once the plug-in
# is fixed, commit it to fuzz/regressions/.
set -euo pipefail
replay=1
seconds=60
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
positional=0
for arg in "$@"; do
  case $arg in
    --no-replay) replay=0 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "fuzz: unknown option '$arg' (try --help)" >&2; exit 2 ;;
    *)
      if [ $positional = 1 ] || ! [[ $arg =~ ^[1-9][0-9]*$ ]]; then
        echo "fuzz: SECONDS wants one whole number of seconds above 0, not '$arg' (try --help)" >&2
        exit 2
      fi
      seconds=$arg
      positional=1
      ;;
  esac
done
cd "$(dirname "$0")/.."

cmake --preset native-fuzz >/dev/null
cmake --build --preset native-fuzz
if [ $replay = 1 ]; then ctest --preset native-fuzz; fi
work=build/native-fuzz/fuzz
fuzzer=build/native-fuzz/plugin_fuzzer
. build/native-fuzz/sanitizer.env
. fuzz/limits.sh

mkdir -p "$work/corpus" "$work/artifacts"
# The replay writes the seeds; without it they may not be there yet.
[ -d "$work/seeds" ] || python3 fuzz/make_seeds.py tests/fixtures "$work/seeds"
count() { if [ -d "$1" ]; then find "$1" -maxdepth 1 -type f | wc -l; else echo 0; fi; }
before=$(count "$work/corpus")
committed=$(count fuzz/corpus)
seeds=$(count "$work/seeds")
echo "fuzz: loading $((before + committed + seeds)) inputs ($committed committed, $seeds seeds, $before from earlier runs), then fuzzing $seconds s"
log=$work/fuzz.log
# 13 header bytes plus the 64 KiB the target reads of a stream. New inputs go
# to the first folder; the committed corpus and the seeds are read only.
# The time limit is only a backstop: the run is stopped once it has fuzzed
# for the seconds asked.
"$fuzzer" -max_total_time=$((seconds + 1800)) -max_len=65549 -timeout=30 "${fuzz_limits[@]}" \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" fuzz/corpus "$work/seeds" \
  2>"$log" &
pid=$!
started=$SECONDS
while kill -0 "$pid" 2>/dev/null && ! grep -qE '[[:space:]]INITED ' "$log"; do sleep 0.2; done
loaded=$((SECONDS - started))
until_time=$((SECONDS + seconds))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $until_time ]; do sleep 0.5; done
stopped=0
if kill -0 "$pid" 2>/dev/null; then
  kill -INT "$pid"
  stopped=1
fi
code=0
wait "$pid" || code=$?
fuzzed=$((SECONDS - started - loaded))
# 72 is libFuzzer's exit code for an interrupted run: the stop asked for here.
if ! { [ $code = 0 ] || { [ $stopped = 1 ] && [ $code = 72 ]; }; }; then
  tail -80 "$log"
  echo "fuzz: failure (exit code $code); the input is in $work/artifacts/, the log in $log" >&2
  exit 1
fi
# Runs are counted from the start; the loading made the first ones.
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
[ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
load_runs=$(sed -nE 's/^#([0-9]+)[[:space:]]+INITED .*/\1/p' "$log" | head -1)
after=$(count "$work/corpus")
echo "fuzz: loading the inputs took $loaded s; then $fuzzed s of fuzzing made $((${runs:-0} - ${load_runs:-0})) runs"
echo "fuzz: $((after - before)) new inputs added to $work/corpus, which now holds $after" \
  "(beside the $committed of the committed corpus fuzz/corpus and the $seeds seeds)"
