#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# native, native under the sanitizers, and the real 32-bit DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/fetch_sources.sh

presets=(native win32 native-asan native-tsan)
[ $# -gt 0 ] && presets=("$@")

for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
