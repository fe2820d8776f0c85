#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# native (with memcheck runs of four suites), native under the sanitizers,
# the real 32-bit DLL under Wine, and the fuzz target: its regression inputs
# and seeds, then a bounded fuzzing run (FUZZ_SECONDS, default 150; 0 skips);
# and clang-tidy over the plug-in and host code as the native and win32
# builds compile it (scripts/tidy.sh, with native or win32 among the
# presets). Prints each step's time and the total.
#
#   scripts/test.sh [PRESET...]   the presets named (default: all five, in
#                                 the order native win32 native-asan
#                                 native-tsan native-fuzz); the fuzzing run
#                                 comes with native-fuzz
#   FUZZ_SECONDS=N scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

all_presets=(native win32 native-asan native-tsan native-fuzz)
for arg in "$@"; do
  case $arg in
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "test: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
  case " ${all_presets[*]} " in
    *" $arg "*) ;;
    *) echo "test: no preset '$arg'; the presets are: ${all_presets[*]}" >&2; exit 2 ;;
  esac
done
case ${FUZZ_SECONDS:-150} in
  ''|*[!0-9]*) echo "test: FUZZ_SECONDS wants a whole number of seconds, not '$FUZZ_SECONDS'" >&2; exit 2 ;;
esac

total_start=$SECONDS
step_start=$SECONDS
bash scripts/setup.sh
bash scripts/fetch_sources.sh
times=("set-up: $((SECONDS - step_start)) s")

presets=("${all_presets[@]}")
[ $# -gt 0 ] && presets=("$@")

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
for preset in "${presets[@]}"; do
  echo "== $preset"
  step_start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" | tee "$log"
  ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
  passed=$((passed + ${ran:-0}))
  times+=("$preset: $((SECONDS - step_start)) s")
done

tidy_builds=()
for preset in native win32; do
  case " ${presets[*]} " in *" $preset "*) tidy_builds+=("build/$preset") ;; esac
done
if [ ${#tidy_builds[@]} -gt 0 ]; then
  echo "== clang-tidy"
  step_start=$SECONDS
  bash scripts/tidy.sh "${tidy_builds[@]}"
  times+=("clang-tidy: $((SECONDS - step_start)) s")
fi

case " ${presets[*]} " in
  *" native-fuzz "*)
    if [ "${FUZZ_SECONDS:-150}" -gt 0 ]; then
      echo "== fuzz"
      step_start=$SECONDS
      # ctest --preset native-fuzz above has replayed the seeds already.
      bash fuzz/run.sh --no-replay "${FUZZ_SECONDS:-150}"
      times+=("fuzz: $((SECONDS - step_start)) s")
    fi
    ;;
esac

printf '%s\n' "${times[@]}"
echo "total: $((SECONDS - total_start)) s"
echo "presets: $passed passed, 0 failed"
