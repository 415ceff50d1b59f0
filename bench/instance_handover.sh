#!/usr/bin/env bash
# A second start handing over to the running instance: from starting the second process to its
# end, which comes once the first instance has brought its window to the front and answered.
# Offscreen, on throw-away folders. Usage: bench/instance_handover.sh [build dir] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
ROUNDS="${2:-20}"

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target vidlark --parallel 3 >/dev/null

WORK=$(mktemp -d)
FIRST=
cleanup() {
  [ -n "$FIRST" ] && kill "$FIRST" 2>/dev/null && wait "$FIRST" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/run" "$WORK/config" "$WORK/data" "$WORK/tmp"
chmod 700 "$WORK/run"
# No update check: the benchmark stays off the network.
mkdir -p "$WORK/config/Quorvane"
printf '[Settings]\nUpdate=0\n' >"$WORK/config/Quorvane/Vidlark.ini"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" \
  XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK/tmp" QT_LOGGING_RULES="vidlark.instance.info=true"

"$BUILD/bin/vidlark" >"$WORK/first.log" 2>&1 &
FIRST=$!
for _ in $(seq 600); do
  grep -q "vidlark.instance: listening" "$WORK/first.log" && break
  sleep 0.05
done
grep -q "vidlark.instance: listening" "$WORK/first.log" || { echo "first instance did not start" >&2; exit 1; }

TIMES=()
for _ in $(seq "$ROUNDS"); do
  t0=$(date +%s%N)
  "$BUILD/bin/vidlark" >"$WORK/second.log" 2>&1
  t1=$(date +%s%N)
  grep -q "handed over: answered" "$WORK/second.log" || { echo "no hand-over" >&2; exit 1; }
  TIMES+=($(((t1 - t0) / 1000)))
done
raised=$(grep -c "brought to front" "$WORK/first.log")
[ "$raised" -eq "$ROUNDS" ] || { echo "raised $raised of $ROUNDS times" >&2; exit 1; }
printf '%s\n' "${TIMES[@]}" | sort -n | awk '{ t[NR] = $1 } END {
  printf "second start until handed over, %d rounds: min %.1f ms, median %.1f ms, max %.1f ms\n",
         NR, t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000 }'
