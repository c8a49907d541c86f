#!/usr/bin/env bash
# Installs the Debian packages the project builds with, when any is missing. Safe to run again.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libpugixml-dev libcurl4-openssl-dev libsqlite3-dev
  libicu-dev libssl-dev libfmt-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libglm-dev libstb-dev
  libcpp-httplib-dev libcli11-dev
  libspdlog-dev libconcurrentqueue-dev libabsl-dev
  nginx openssl
  ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: installing failed" >&2
  exit 1
fi
rm -f "$log"
echo "setup: done"
