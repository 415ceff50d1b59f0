#!/usr/bin/env bash
# The program's close against a plain Qt window's, side by side: from the main window's close
# to the end of main() and to the process's end, each run on a throw-away data folder on an X
# display of its own (Xvfb with openbox, software rendering).
#   floor:            bench/startup/close_floor.cpp, a QMainWindow shown, closed once painted
#   program, at once: closed right after its first paint, the media engine's library still
#                     loading (the process waits for that load: a library load cannot be cut)
#   program:          closed once painted and the engine's library has loaded
#   program, played:  a ten-second clip played in the player pane, closed a second into it
# and, for the program, when its engine hosts (vidlark-engine, a process per engine) have ended
# by themselves after it: their teardown is outside the program's close.
# Usage: bench/close_timing.sh [build dir] [rounds]
QPA=xcb
. "$(dirname "$0")/program_env.sh"
cmake --build "$BUILD" --target close_floor --parallel 3 >/dev/null
# The runtime folder on tmpfs, where a desktop session has it: the instance lock taken at the
# close syncs its file, which on a disk under load costs tens of milliseconds.
RUN_DIR=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
chmod 700 "$RUN_DIR"
export XDG_RUNTIME_DIR="$RUN_DIR"
XPIDS=()
stop_x() {
  local pid
  for pid in "${XPIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK" "$RUN_DIR"
}
trap stop_x EXIT
for n in $(seq $((300 + $$ % 300)) 37 999); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    XPIDS+=($!)
    export DISPLAY=":$n"
    break
  fi
done
[ -n "${DISPLAY:-}" ] || { echo "no free display number" >&2; exit 1; }
until [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ]; do sleep 0.01; done
openbox --sm-disable >/dev/null 2>&1 &
XPIDS+=($!)

CLIP="$WORK/clip.mp4"
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$CLIP"

# Microseconds since 1970 at which no engine host (vidlark-engine) is left running: hosts end
# by themselves after the program, each with its engine's teardown. Ended ones the system has
# not reaped count as ended.
hosts_ended() {
  local p c line pids=()
  for p in /proc/[0-9]*; do
    read -r c <"$p/comm" 2>/dev/null || continue
    [ "$c" = vidlark-engine ] && pids+=("${p#/proc/}")
  done
  for p in "${pids[@]}"; do
    while read -r line <"/proc/$p/stat" 2>/dev/null && [ "${line##*) }" = "${line##*) Z}" ]; do :; done
  done
  local now=${EPOCHREALTIME/./}
  echo "$now"
}

# One run of `label`: "<label>: close -> ..." spans in milliseconds, from the marks and the
# process's end seen from here.
run() {
  local label="$1" t1 hosts
  shift
  "$@" 2>"$WORK/marks.log" >/dev/null
  t1=$(date +%s%N)
  hosts=$(hosts_ended)
  { echo "end $((t1 / 1000))"; echo "hosts-ended $hosts"; sed -n 's/^vidlark-timing: \([a-z-]*\) \([0-9]*\).*/\1 \2/p' "$WORK/marks.log"; } |
    awk -v label="$label" '{ t[$1] = $2 }
      END {
        if ("video-not-started" in t || "video-not-played" in t) {
          print label ": the video did not play" > "/dev/stderr"; exit 1
        }
        if (!("main-window-close" in t) || !("exit" in t)) {
          print label ": marks missing" > "/dev/stderr"; exit 1
        }
        printf "%s: close -> end of main() %.3f\n", label, (t["exit"] - t["main-window-close"]) / 1000
        printf "%s: close -> process ended %.3f\n", label, (t["end"] - t["main-window-close"]) / 1000
        if (label != "floor")
          printf "%s: close -> engine hosts ended %.3f\n", label, (t["hosts-ended"] - t["main-window-close"]) / 1000
      }'
}
program() { VIDLARK_TIMING="$1" VIDLARK_TIMING_VIDEO="$CLIP" "$BUILD/bin/vidlark"; }

program close-loaded >/dev/null 2>&1  # provisions the data folder and settles the file cache
for _ in $(seq "$ROUNDS"); do
  run "floor" "$BUILD/bench-bin/close_floor"
  run "program, at once" program close
  run "program" program close-loaded
  run "program, played" program close-played
done | summarize
