#!/usr/bin/env bash
# plughost interrupted as Ctrl-C interrupts it (SIGINT; under Wine it
# becomes the console's Ctrl-C event) while it writes a WAV: the exit code is
# 130, one line says so, and the WAV is finished: its header's sizes are
# those of what it holds, which is the start of the direct decode.
#
#   interrupt_case.sh LONG.ogg DIR EMULATOR|- PLUGHOST WAV_CHECK
set -u
long=$1 dir=$2 emulator=$3 plughost=$4 check=$5
run=()
[ "$emulator" != - ] && run=("$emulator")

rm -rf "$dir"
mkdir -p "$dir"
wav=$dir/out.wav
"${run[@]}" "$plughost" -q -o "$wav" "$long" 2>"$dir/stderr" &
pid=$!
# Once a few seconds of audio are in the file; at most a minute.
for ((i = 0; i < 6000; i++)); do
  size=$(stat -c %s "$wav" 2>/dev/null || echo 0)
  [ "$size" -ge 2000000 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
kill -INT "$pid" 2>/dev/null
wait "$pid"
code=$?

fail() {
  echo "interrupt_case: $*" >&2
  echo "--- stderr:" >&2
  cat "$dir/stderr" >&2
  exit 1
}
[ "$code" = 0 ] && fail "plughost finished before the interrupt; the input is too short for this machine"
[ "$code" = 130 ] || fail "exit code $code, expected 130"
grep -qE "^plughost: interrupted after [0-9]+\.[0-9]{3} s of audio; .*out\.wav is complete up to there.?$" \
  "$dir/stderr" || fail "no line saying the run was interrupted"
[ "$(wc -l <"$dir/stderr")" = 1 ] || fail "more than one line on stderr"
"${run[@]}" "$check" --prefix "$long" "$wav" || fail "the WAV is not the finished start of the decode"
echo "interrupted with $(stat -c %s "$wav") bytes written, header matching"
