#!/usr/bin/env bash
# Runs every committed regression input and every seed once through the fuzz
# target; fails on the first input that crashes, leaks or breaks a check.
# Usage: replay.sh FUZZER SEED_DIR   (SEED_DIR is regenerated)
set -euo pipefail
fuzzer=$1 seeds=$2
here="$(cd "$(dirname "$0")" && pwd)"
# The sanitizer settings of the fuzzer's own build, symbolizer included.
. "$(dirname "$fuzzer")/sanitizer.env"
. "$here/limits.sh"

python3 "$here/make_seeds.py" "$here/../tests/fixtures" "$seeds"
shopt -s nullglob
inputs=("$here"/regressions/[!.]* "$seeds"/*)
echo "replay: ${#inputs[@]} inputs ($(ls "$here"/regressions | wc -l) regression cases)"
# One process per input: the first failure names its file.
"$fuzzer" -timeout=60 "${fuzz_limits[@]}" "${inputs[@]}" >"$seeds.log" 2>&1 || {
  grep -v -E '^(Running|Executed) ' "$seeds.log" | tail -60
  echo "replay: an input failed; full log in $seeds.log" >&2
  exit 1
}
echo "replay: all ${#inputs[@]} inputs ran clean"
