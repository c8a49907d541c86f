#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the default build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run_preset() {
  local preset=$1; shift
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs" "$@"
}

run_preset default
run_preset asan
run_preset tsan -L threads
