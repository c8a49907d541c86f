#!/usr/bin/env bash
# Local web servers for tests and benchmarks: nginx on loopback serving a directory over HTTP and
# HTTPS, with a test CA and server certificate generated on the spot. Everything (configuration,
# certificates, pid, logs) lives in the state directory; nginx runs as the current user.
#
#   scripts/test-servers.sh start STATE_DIR ROOT_DIR [WATCHDOG_SECONDS]
#       Starts nginx and prints "http_port=", "https_port=", "ca_file=", "pid=" lines. It stops by
#       itself after WATCHDOG_SECONDS (default 600) in case nobody stops it.
#   scripts/test-servers.sh stop STATE_DIR
#       Stops nginx and its watchdog. Safe to run again.
#   scripts/test-servers.sh certs STATE_DIR
#       Only makes the CA (ca.pem) and the server's certificate (server.pem, server.key) for
#       127.0.0.1 and localhost, for other test servers.
set -euo pipefail

usage() {
  echo "usage: $0 start STATE_DIR ROOT_DIR [WATCHDOG_SECONDS] | stop STATE_DIR | certs STATE_DIR" >&2
  exit 2
}

make_certificates() {
  local dir=$1
  [ -f "$dir/server.pem" ] && return 0
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Zoofold Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
}

write_config() {
  local dir=$1 root=$2 http=$3 https=$4 user_line=""
  # A master started by root would hand the workers to "nobody"; keep the caller's user.
  [ "$(id -u)" -eq 0 ] && user_line="user $(id -un) $(id -gn);"
  cat >"$dir/nginx.conf" <<EOF
$user_line
daemon on;
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  types { text/plain txt; application/json json; image/png png; image/jpeg jpg; }
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  server {
    listen 127.0.0.1:$http;
    root $root;
  }
  server {
    listen 127.0.0.1:$https ssl;
    ssl_certificate $dir/server.pem;
    ssl_certificate_key $dir/server.key;
    root $root;
  }
}
EOF
}

# True while the process runs (an exited one that nobody has reaped yet does not count).
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

stop() {
  local dir=$1
  # The watchdog itself calls stop with ZOOFOLD_WATCHDOG set: it must not kill its own group.
  if [ -f "$dir/watchdog.pid" ] && [ -z "${ZOOFOLD_WATCHDOG:-}" ]; then
    # The watchdog leads its own process group (setsid): its sleep goes with it.
    kill -- -"$(cat "$dir/watchdog.pid")" 2>/dev/null || true
    rm -f "$dir/watchdog.pid"
  fi
  if [ -f "$dir/nginx.pid" ]; then
    local pid
    pid=$(cat "$dir/nginx.pid")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do running "$pid" || break; sleep 0.02; done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/nginx.pid"
  fi
}

start() {
  local dir=$1 root=$2 watchdog=${3:-600} self
  self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
  command -v nginx >/dev/null || { echo "test-servers: nginx is missing (scripts/setup.sh)" >&2; exit 1; }
  mkdir -p "$dir/tmp"
  dir=$(cd "$dir" && pwd)
  root=$(cd "$root" && pwd)
  make_certificates "$dir"
  local http https
  for _ in $(seq 20); do
    http=$((20000 + RANDOM % 30000))
    https=$((http + 1))
    write_config "$dir" "$root" "$http" "$https"
    if nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" 2>"$dir/start.log"; then
      # The watchdog outlives this script but not its time; stop kills it early.
      ZOOFOLD_WATCHDOG=1 setsid bash -c "sleep $watchdog; '$self' stop '$dir'" </dev/null >/dev/null 2>&1 &
      echo $! >"$dir/watchdog.pid"
      echo "http_port=$http"
      echo "https_port=$https"
      echo "ca_file=$dir/ca.pem"
      echo "pid=$(cat "$dir/nginx.pid")"
      return 0
    fi
    grep -q "Address already in use" "$dir/start.log" || { cat "$dir/start.log" >&2; exit 1; }
  done
  echo "test-servers: no free port found" >&2
  exit 1
}

[ $# -ge 2 ] || usage
case $1 in
  start) [ $# -ge 3 ] || usage; start "$2" "$3" "${4:-600}" ;;
  stop) stop "$2" ;;
  certs) mkdir -p "$2"; make_certificates "$2"; echo "ca_file=$(cd "$2" && pwd)/ca.pem" ;;
  *) usage ;;
esac
