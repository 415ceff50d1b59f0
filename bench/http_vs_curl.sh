#!/usr/bin/env bash
# GET of a 256 MiB file from a local nginx: the HTTP client kit against curl, in one run.
# Usage: bench/http_vs_curl.sh [build dir] [runs]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-21}"
SIZE_MB=256

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target bench_http_get --parallel 3 >/dev/null
KIT="$BUILD/bench-bin/bench_http_get"

WORK="$(mktemp -d)"
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/www/big.bin"
chmod -R a+rX "$WORK"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"

cat > "$WORK/nginx.conf" <<CONF
$USER_LINE
daemon off;
worker_processes 1;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $WORK/tmp/body;
  proxy_temp_path $WORK/tmp/proxy;
  fastcgi_temp_path $WORK/tmp/fastcgi;
  uwsgi_temp_path $WORK/tmp/uwsgi;
  scgi_temp_path $WORK/tmp/scgi;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
  }
}
CONF
nginx -p "$WORK" -e "$WORK/logs/error.log" -c "$WORK/nginx.conf" &
NGINX_PID=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" 2>/dev/null && break
  sleep 0.1
done
URL="http://127.0.0.1:$PORT/big.bin"

# Warm the page cache and both programs once, then alternate runs.
curl -s -o /dev/null "$URL"
"$KIT" "$URL" 4096 1 >/dev/null
: > "$WORK/curl.txt"; : > "$WORK/kit4k.txt"; : > "$WORK/kit64k.txt"
for _ in $(seq "$RUNS"); do
  curl -s -o /dev/null -w '%{size_download} %{time_total}\n' "$URL" >> "$WORK/curl.txt"
  "$KIT" "$URL" 4096 1 >> "$WORK/kit4k.txt"
  "$KIT" "$URL" 65536 1 >> "$WORK/kit64k.txt"
done

# Median throughput in MiB/s of "bytes seconds" lines.
median() {
  awk '{ printf "%.1f\n", $1 / $2 / 1048576 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
CURL_MBS="$(median "$WORK/curl.txt")"
KIT4_MBS="$(median "$WORK/kit4k.txt")"
KIT64_MBS="$(median "$WORK/kit64k.txt")"
echo "GET of $SIZE_MB MiB from nginx on 127.0.0.1, median of $RUNS runs"
echo "curl -o /dev/null:         $CURL_MBS MiB/s"
echo "kit, 4096-byte reads:      $KIT4_MBS MiB/s  ratio $(awk -v a="$KIT4_MBS" -v b="$CURL_MBS" 'BEGIN { printf "%.3f", a / b }')"
echo "kit, 65536-byte reads:     $KIT64_MBS MiB/s  ratio $(awk -v a="$KIT64_MBS" -v b="$CURL_MBS" 'BEGIN { printf "%.3f", a / b }')"
