#!/usr/bin/env bash
# A second start handing over to the running instance: from starting the second process until
# the first instance has brought its window to the front (the first's time mark
# "brought-to-front"), and until the second process has ended. Offscreen, on throw-away
# folders, no splash and no update check. Usage: bench/instance_handover.sh [build dir] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
ROUNDS="${2:-25}"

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
mkdir -p "$WORK/run" "$WORK/config/Quorvane" "$WORK/data" "$WORK/tmp"
chmod 700 "$WORK/run"
printf '[Settings]\nUpdate=0\nShow Splash Window=0\n' >"$WORK/config/Quorvane/Vidlark.ini"
export QT_QPA_PLATFORM="${QPA:-offscreen}" XDG_RUNTIME_DIR="$WORK/run" \
  XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK/tmp" \
  QT_LOGGING_RULES="vidlark.instance.info=true"

VIDLARK_TIMING=1 "$BUILD/bin/vidlark" >"$WORK/first.log" 2>&1 &
FIRST=$!
for _ in $(seq 600); do
  grep -q "vidlark.instance: listening" "$WORK/first.log" && break
  sleep 0.05
done
grep -q "vidlark.instance: listening" "$WORK/first.log" || { echo "first instance did not start" >&2; exit 1; }

: >"$WORK/rounds"
for i in $(seq "$ROUNDS"); do
  t0=$(date +%s%N)
  "$BUILD/bin/vidlark" >"$WORK/second.log" 2>&1
  t1=$(date +%s%N)
  grep -q "handed over: answered" "$WORK/second.log" || { echo "no hand-over" >&2; exit 1; }
  raised=$(grep "^vidlark-timing: brought-to-front" "$WORK/first.log" | sed -n "${i}p" | cut -d' ' -f3)
  [ -n "$raised" ] || { echo "round $i: the first instance did not come to the front" >&2; exit 1; }
  echo "$((t0 / 1000)) $raised $((t1 / 1000))" >>"$WORK/rounds"
done
python3 - "$WORK/rounds" <<'PY'
import statistics, sys
rows = [list(map(int, l.split())) for l in open(sys.argv[1])]
for name, a, b in (("second start -> first window raised", 0, 1),
                   ("second start -> second process ended", 0, 2)):
    ms = sorted((r[b] - r[a]) / 1000 for r in rows)
    p90 = ms[min(len(ms) - 1, int(0.9 * len(ms)))]
    print(f"{name:38s} {len(ms)} rounds: median {statistics.median(ms):6.1f} ms  "
          f"p90 {p90:6.1f} ms  min {ms[0]:6.1f}  max {ms[-1]:6.1f}")
PY
