#!/usr/bin/env bash
# A second start handing over to the running instance: from starting the second process until
# the first instance has brought its window to the front (the first's time mark
# "brought-to-front"), and until the second process has ended. Offscreen, on throw-away
# folders, no splash and no update check. Usage: bench/instance_handover.sh [build dir] [rounds]
. "$(dirname "$0")/program_env.sh"
export QT_LOGGING_RULES="vidlark.instance.info=true"

FIRST=
cleanup() {
  [ -n "$FIRST" ] && kill "$FIRST" 2>/dev/null && wait "$FIRST" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

VIDLARK_TIMING=1 "$BUILD/bin/vidlark" >"$WORK/first.log" 2>&1 &
FIRST=$!
for _ in $(seq 600); do
  grep -q "vidlark.instance: listening" "$WORK/first.log" && break
  sleep 0.05
done
grep -q "vidlark.instance: listening" "$WORK/first.log" || { echo "first instance did not start" >&2; exit 1; }

for i in $(seq "$ROUNDS"); do
  t0=$(date +%s%N)
  "$BUILD/bin/vidlark" >"$WORK/second.log" 2>&1
  t1=$(date +%s%N)
  grep -q "handed over: answered" "$WORK/second.log" || { echo "no hand-over" >&2; exit 1; }
  raised=$(grep "^vidlark-timing: brought-to-front" "$WORK/first.log" | sed -n "${i}p" | cut -d' ' -f3)
  [ -n "$raised" ] || { echo "round $i: the first instance did not come to the front" >&2; exit 1; }
  awk -v t0=$((t0 / 1000)) -v raised="$raised" -v t1=$((t1 / 1000)) 'BEGIN {
    printf "second start -> first window raised %.3f\n", (raised - t0) / 1000
    printf "second start -> second process ended %.3f\n", (t1 - t0) / 1000 }'
done | summarize
