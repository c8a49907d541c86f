#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it; arguments go to zoofold.
#
# A game run (not `prefs`, `events`, `catalogue`, `tools`, `--help`, `--version`) talks to the
# development cross-promotion server: zelka-dev is started over HTTPS on a free loopback port
# (certificate of a local test CA, the creatives made once by tools/zelka-dev/make-creatives.sh),
# the game gets a sandbox file whose servers section points at it (made from the one given with
# --sandbox, if any), and the server is stopped when the game exits. Its record of every request
# is build/default/zelka-dev/record.jsonl. ZELKA_DEV=0 runs against the shipped addresses instead.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target zoofold zelka-dev

game=./build/default/app/zoofold
zelka_dev=./build/default/tools/zelka-dev/zelka-dev

case "${1:-}" in
  prefs | events | catalogue | tools | --help | -h | --version) exec "$game" "$@" ;;
esac
[ "${ZELKA_DEV:-1}" = 0 ] && exec "$game" "$@"

# The arguments without --sandbox, whose file becomes the base of the generated one.
base=""
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --sandbox) base=${2:?--sandbox needs a file}; shift 2 ;;
    --sandbox=*) base=${1#--sandbox=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
case $base in "" | /*) ;; *) base="$caller/$base" ;; esac

state=build/default/zelka-dev
mkdir -p "$state"
# The test certificates are valid for two days: made again once they are a day old.
find "$state" -maxdepth 1 -name server.pem -mmin +1440 -delete
scripts/test-servers.sh certs "$state" >/dev/null
tools/zelka-dev/make-creatives.sh "$state/creatives" "$zelka_dev"
rm -f "$state/port" "$state/sandbox.json"
server_args=(--port-file "$state/port" --tls-cert "$state/server.pem" --tls-key "$state/server.key"
  --creatives "$state/creatives" --record "$state/record.jsonl"
  --sandbox-out "$state/sandbox.json" --sandbox-ca "$PWD/$state/ca.pem" --idle-timeout 3600)
[ -n "$base" ] && server_args+=(--sandbox-base "$base")
"$zelka_dev" "${server_args[@]}" >"$state/server.log" 2>&1 &
server=$!
trap 'kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [ -f "$state/port" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$state/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -f "$state/port" ] || { echo "run: zelka-dev did not start" >&2; cat "$state/server.log" >&2; exit 1; }
echo "run: zelka-dev on https://127.0.0.1:$(cat "$state/port") (record: $state/record.jsonl)"

status=0
"$game" --sandbox "$state/sandbox.json" ${args[@]+"${args[@]}"} || status=$?
exit "$status"
