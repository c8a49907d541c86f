#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the default build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}

# run_preset PRESET [TARGET...]: configure, build (all, or the targets named), run the tests.
run_preset() {
  local preset=$1; shift
  local targets=() label=()
  [ $# -gt 0 ] && targets=(--target "$@") && label=(-L threads)
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs" "${label[@]}"
}

run_preset default
run_preset asan
# Only the suites labelled "threads" run under ThreadSanitizer.
run_preset tsan threads_tests
