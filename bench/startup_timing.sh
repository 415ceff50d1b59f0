#!/usr/bin/env bash
# Start-up and shut-down of the real program, run again and again on throw-away folders with
# the shipped catalogs of the build and a full thumbnail cache (8000 rows of 5 KB), no splash
# and no update check. The program's time marks (VIDLARK_TIMING=close: it closes its main
# window once that has been painted) give:
#   start-up:  from exec to the main window's first paint, and from main() to it;
#   shut-down: from the main window's close to the end of main(), and to the process's end.
# Usage: bench/startup_timing.sh [build dir] [rounds]   (QPA=xcb with a DISPLAY for X11)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
ROUNDS="${2:-25}"

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target vidlark vl_catalog_templates --parallel 3 >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/run" "$WORK/config/Quorvane" "$WORK/data" "$WORK/tmp"
chmod 700 "$WORK/run"
printf '[Settings]\nUpdate=0\nShow Splash Window=0\n' >"$WORK/config/Quorvane/Vidlark.ini"
python3 - "$WORK/tmp/Vidlark.cache" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table t_thumbnail (url text, thumbnail blob)")
db.executemany("insert into t_thumbnail values (?, ?)",
               ((f"http://127.0.0.1/thumbs/{i}.jpg", os.urandom(5000)) for i in range(8000)))
db.commit()
PY
export QT_QPA_PLATFORM="${QPA:-offscreen}" XDG_RUNTIME_DIR="$WORK/run" \
  XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK/tmp" \
  VIDLARK_TIMING=close

run() {
  local t0 t1
  t0=$(date +%s%N)
  "$BUILD/bin/vidlark" 2>"$WORK/marks.log" >/dev/null
  t1=$(date +%s%N)
  echo "exec $((t0 / 1000))"
  echo "end $((t1 / 1000))"
  sed -n 's/^vidlark-timing: \([a-z-]*\) \([0-9]*\).*/\1 \2/p' "$WORK/marks.log"
}
run >/dev/null  # provisions the data folder and settles the file cache
for i in $(seq "$ROUNDS"); do
  run | sed "s/^/$i /"
done >"$WORK/all.marks"

python3 - "$WORK/all.marks" "$ROUNDS" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    i, what, t = line.split()
    runs.setdefault(i, {})[what] = int(t)
spans = [
    ("start-up: exec -> main window painted", "exec", "main-window-painted"),
    ("start-up: main() -> main window painted", "main", "main-window-painted"),
    ("shut-down: close -> end of main()", "main-window-close", "exit"),
    ("shut-down: close -> process ended", "main-window-close", "end"),
]
print(f"{len(runs)} rounds (of {sys.argv[2]})")
for name, a, b in spans:
    ms = sorted((r[b] - r[a]) / 1000 for r in runs.values() if a in r and b in r)
    if len(ms) != len(runs):
        sys.exit(f"{name}: marks missing in {len(runs) - len(ms)} rounds")
    p90 = ms[min(len(ms) - 1, int(0.9 * len(ms)))]
    print(f"{name:42s} median {statistics.median(ms):7.1f} ms  p90 {p90:7.1f} ms  "
          f"min {ms[0]:7.1f}  max {ms[-1]:7.1f}")
PY
