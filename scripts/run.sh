#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it; arguments go to zoofold.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target zoofold
exec ./build/default/app/zoofold "$@"
