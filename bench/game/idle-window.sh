#!/usr/bin/env bash
# CPU share of an idle game window under Xvfb: a returning player's data directory (consent
# given, the lion shown on "Main" in its idle clip), the game started in a window on it, left to
# settle, then its user + system time read from /proc over a measured span.
# Prints the share of one core. Usage: bench/game/idle-window.sh ZOOFOLD [SETTLE_S] [SPAN_S]
set -euo pipefail
zoofold=${1:?usage: idle-window.sh ZOOFOLD [SETTLE_S] [SPAN_S]}
settle=${2:-4}
span=${3:-10}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'wait 0.5\ntap AcceptButton\nframes 5\n' >"$dir/accept.script"
"$zoofold" --headless --data-dir "$dir" --script "$dir/accept.script" >/dev/null 2>&1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
xvfb-run -a -s "-screen 0 1280x1024x24" "$zoofold" --data-dir "$dir" --size 540x960 \
  --seconds $((settle + span + 5)) >/dev/null 2>&1 &
runner=$!
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -P "$runner" -x zoofold || true)
  [ -z "$pid" ] && pid=$(pgrep -f -n "^$zoofold --data-dir $dir" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "no zoofold process" >&2; exit 1; }
sleep "$settle"
t0=$(ticks "$pid"); s0=$(date +%s.%N)
sleep "$span"
t1=$(ticks "$pid"); s1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" \
  'BEGIN { printf "idle window: %.3f of a core over %.1f s\n", t / hz / (b - a), b - a }'
kill "$pid" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
