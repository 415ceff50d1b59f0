#!/usr/bin/env bash
# The UI thread's 500 ms timer while the download queue runs five HTTP transfers at full
# loopback speed (bench/queue/bench_queue_timer.cpp): a local nginx serves the fixture site's
# player movie, thumbnails and, per round, five names of one media file of SIZE MiB.
# Usage: bench/queue_timer.sh [build dir] [rounds] [size MiB]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
ROUNDS="${2:-20}"
SIZE_MB="${3:-256}"
FILES=5

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target bench_queue_timer vl_fixture_catalog --parallel 3 >/dev/null

. "$ROOT/bench/local_nginx.sh"
make_local_nginx_work

WWW="$WORK/www"
mkdir -p "$WWW/player" "$WWW/media/youtube" "$WWW/thumb/youtube" "$WORK/run" "$WORK/config"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/media.flv"
ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240 -frames:v 1 "$WORK/thumb.jpg"
printf 'FWS\x09\x0f\x00\x00\x00\x00\x00\x0c\x01\x00\x00\x00' > "$WWW/player/youtube.swf"
for r in $(seq 0 $((ROUNDS - 1))); do
  for i in $(seq 0 $((FILES - 1))); do
    ln "$WORK/media.flv" "$WWW/media/youtube/r$r-$i.flv"
    ln "$WORK/thumb.jpg" "$WWW/thumb/youtube/r$r-$i.jpg"
  done
done
start_local_nginx "$WORK"

export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/xdg"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$BUILD/bench-bin/bench_queue_timer" --base "http://127.0.0.1:$PORT" \
  --catalog "$BUILD/fixtures/Kestos.qzd" --templates "$BUILD/bin" --work "$WORK/run" \
  --rounds "$ROUNDS" --files "$FILES" --size $((SIZE_MB * 1024 * 1024))
