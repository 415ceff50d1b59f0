#!/usr/bin/env bash
# A 256 MiB media file from a local nginx into a file: DownloadUrlToFile (through vidlark-fetch,
# 4096-byte reads with the progress of every block) against `curl -o FILE`, in one run.
# Both are timed the same way, from start to exit of the process, each writing a fresh file.
# Usage: bench/transfer_vs_curl.sh [build dir] [runs]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-21}"
SIZE_MB=256

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target vidlark-fetch --parallel 3 >/dev/null
FETCH="$BUILD/tools-bin/vidlark-fetch"

WORK="$(mktemp -d)"
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/www" "$WORK/logs" "$WORK/tmp" "$WORK/out" "$WORK/config"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/www/big.flv"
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
URL="http://127.0.0.1:$PORT/big.flv"
# The tool reads the user agent from the settings; keep the user's own out of it.
export XDG_CONFIG_HOME="$WORK/config"

# "seconds" of one run of a command that writes $WORK/out/file, from a fresh file.
timed() {
  rm -f "$WORK/out/file"
  local start="$EPOCHREALTIME"
  "$@" >/dev/null
  local end="$EPOCHREALTIME"
  [ "$(stat -c %s "$WORK/out/file")" -eq $((SIZE_MB * 1024 * 1024)) ] || { echo "short file from $1" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# Warm the page cache and both programs once, then alternate runs.
timed curl -s -o "$WORK/out/file" "$URL" >/dev/null
timed "$FETCH" "$URL" "$WORK/out/file" >/dev/null
: > "$WORK/curl.txt"; : > "$WORK/fetch.txt"
for _ in $(seq "$RUNS"); do
  timed curl -s -o "$WORK/out/file" "$URL" >> "$WORK/curl.txt"
  timed "$FETCH" "$URL" "$WORK/out/file" >> "$WORK/fetch.txt"
done
rm -f "$WORK/out/file"

# Median throughput in MiB/s of "seconds" lines.
median() {
  awk -v mb="$SIZE_MB" '{ printf "%.1f\n", mb / $1 }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
CURL_MBS="$(median "$WORK/curl.txt")"
FETCH_MBS="$(median "$WORK/fetch.txt")"
echo "$SIZE_MB MiB from nginx on 127.0.0.1 into a file, median of $RUNS runs"
echo "curl -o FILE:                    $CURL_MBS MiB/s"
echo "DownloadUrlToFile (vidlark-fetch): $FETCH_MBS MiB/s  ratio $(awk -v a="$FETCH_MBS" -v b="$CURL_MBS" 'BEGIN { printf "%.3f", a / b }')"
