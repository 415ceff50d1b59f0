#!/usr/bin/env bash
# Resident memory of the program and its engine hosts after 5 and after 50 videos played in the
# player pane, online, from the disk and both in turn, each kind in a process of its own, on an
# X display of its own (Xvfb with openbox, software rendering).
# Usage: bench/player_memory.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
cmake --build "$BUILD" --target bench_player_memory --parallel 3 >/dev/null

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/run" "$WORK/config" "$WORK/data"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"

DISPLAY_NUMBER=
for n in $(seq $((200 + $$ % 300)) 41 999); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NUMBER=$n; break; }
done
[ -n "$DISPLAY_NUMBER" ] || { echo "no free display number" >&2; exit 1; }
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 500); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.01; done
export DISPLAY=":$DISPLAY_NUMBER"
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)

for kind in online local alternating; do
  "$BUILD/bench-bin/bench_player_memory" --benchmark_filter="^PlayerMemory/$kind/" \
    --benchmark_counters_tabular=true 2>/dev/null | grep -E "^(Benchmark|PlayerMemory)"
done
