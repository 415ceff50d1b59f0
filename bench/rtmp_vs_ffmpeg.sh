#!/usr/bin/env bash
# CPU time per MiB of the program's RTMP client against ffmpeg copying the same recorded stream
# from a local nginx with its RTMP module (127.0.0.1:1935, the client's fixed port). nginx paces
# the stream, so wall time is alike for both; CPU time is what differs. Then the client's receive
# rate against an unpaced local server, next to a plain TCP read of the same bytes.
# Usage: bench/rtmp_vs_ffmpeg.sh [build dir] [runs] [seconds of media]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-3}"
SECONDS_OF_MEDIA="${3:-20}"

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target bench_rtmp_fetch bench_rtmp_parse --parallel 2 >/dev/null
FETCH="$BUILD/bench-bin/bench_rtmp_fetch"

WORK="$(mktemp -d)"
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/media" "$WORK/logs"
# One encoder thread and a fixed noise seed: the same clip on every run, its first keyframe
# above 128 KiB.
ffmpeg -v error -y -f lavfi -i "testsrc=size=1280x720:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -vf "noise=alls=24:allf=t:all_seed=11" -b:v 8M -maxrate 8M -bufsize 4M \
  -t "$SECONDS_OF_MEDIA" -c:v libx264 -preset ultrafast -threads 1 -pix_fmt yuv420p -c:a aac "$WORK/media/clip.flv"
LARGEST_KEYFRAME="$(ffprobe -v error -select_streams v -show_entries packet=size,flags -of csv=p=0 "$WORK/media/clip.flv" |
  awk -F, '$2 ~ /K/ && $1 > m { m = $1 } END { print m + 0 }')"
if [ "$LARGEST_KEYFRAME" -le 131072 ]; then
  echo "the clip's largest keyframe has only $LARGEST_KEYFRAME bytes" >&2
  exit 1
fi

cat > "$WORK/nginx.conf" <<CONF
daemon off;
master_process off;
pid $WORK/nginx.pid;
error_log $WORK/logs/error.log;
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
events { worker_connections 64; }
rtmp { server { listen 127.0.0.1:1935; application DidovaZirod { play $WORK/media; } } }
CONF
# The port is fixed: a server already on it would answer in place of ours. Another run's
# server may hold it for a while; wait for that, then give up.
port_taken() { [ -n "$(ss -ltnH 'sport = :1935')" ]; }
for _ in $(seq 120); do
  port_taken || break
  sleep 1
done
if port_taken; then
  echo "port 1935 is taken; stop the server on it first:" >&2
  ss -ltnpH 'sport = :1935' >&2 || true
  exit 1
fi
nginx -p "$WORK/" -e "$WORK/logs/error.log" -c "$WORK/nginx.conf" &
NGINX_PID=$!
# nginx keeps retrying a port it cannot bind, so being alive proves nothing: the listening
# socket must be this nginx's own.
OURS=""
for _ in $(seq 100); do
  if ss -ltnpH 'sport = :1935' | grep -q "pid=$NGINX_PID,"; then OURS=1; break; fi
  kill -0 "$NGINX_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$OURS" ]; then
  echo "nginx did not get 127.0.0.1:1935 (another server took it first?):" >&2
  ss -ltnpH 'sport = :1935' >&2 || true
  cat "$WORK/logs/error.log" >&2 || true
  exit 1
fi

# "user system" CPU seconds of one command.
cpu_of() {
  /usr/bin/time -f '%U %S' -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$WORK/time.txt"
}
: > "$WORK/client.txt"; : > "$WORK/ffmpeg.txt"
for _ in $(seq "$RUNS"); do
  cpu_of "$FETCH" "rtmp://127.0.0.1/DidovaZirod|clip" "$WORK/client.flv" >> "$WORK/client.txt"
  cpu_of ffmpeg -v error -y -i "rtmp://127.0.0.1/DidovaZirod/clip" -c copy -f flv "$WORK/ffmpeg.flv" >> "$WORK/ffmpeg.txt"
done
packets() {
  ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets -of csv=p=0 "$1" | sort | tr '\n' ' '
}
if [ "$(packets "$WORK/client.flv")" != "$(packets "$WORK/media/clip.flv")" ]; then
  echo "the client's file lacks packets of the source: $(packets "$WORK/client.flv")" >&2
  exit 1
fi
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
MIB_CLIENT="$(awk -v b="$(stat -c %s "$WORK/client.flv")" 'BEGIN { printf "%.2f", b / 1048576 }')"
MIB_FFMPEG="$(awk -v b="$(stat -c %s "$WORK/ffmpeg.flv")" 'BEGIN { printf "%.2f", b / 1048576 }')"
C="$(median "$WORK/client.txt")"; F="$(median "$WORK/ffmpeg.txt")"
echo "Recorded stream of $SECONDS_OF_MEDIA s from nginx on 127.0.0.1:1935, median CPU of $RUNS runs"
echo "largest keyframe: $LARGEST_KEYFRAME bytes"
echo "source packets:  $(packets "$WORK/media/clip.flv")"
echo "client packets:  $(packets "$WORK/client.flv")  $MIB_CLIENT MiB, CPU $C s, $(awk -v c="$C" -v m="$MIB_CLIENT" 'BEGIN { printf "%.2f", c * 1000 / m }') ms/MiB"
echo "ffmpeg packets:  $(packets "$WORK/ffmpeg.flv")  $MIB_FFMPEG MiB, CPU $F s, $(awk -v c="$F" -v m="$MIB_FFMPEG" 'BEGIN { printf "%.2f", c * 1000 / m }') ms/MiB"
echo "client CPU per MiB / ffmpeg CPU per MiB: $(awk -v c="$C" -v f="$F" -v a="$MIB_CLIENT" -v b="$MIB_FFMPEG" 'BEGIN { printf "%.3f", (c / a) / (f / b) }')"
echo
"$BUILD/bench-bin/bench_rtmp_parse" 256 11
