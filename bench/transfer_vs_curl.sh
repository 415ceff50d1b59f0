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

. "$ROOT/bench/local_nginx.sh"
make_local_nginx_work

mkdir -p "$WORK/www" "$WORK/out" "$WORK/config"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/www/big.flv"
start_local_nginx "$WORK"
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
