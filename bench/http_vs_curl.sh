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

. "$ROOT/bench/local_nginx.sh"
make_local_nginx_work

mkdir -p "$WORK/www"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/www/big.bin"
start_local_nginx "$WORK"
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
