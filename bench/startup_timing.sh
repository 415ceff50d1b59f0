#!/usr/bin/env bash
# Start-up and shut-down of the real program, run again and again on throw-away folders with
# the shipped catalogs of the build and a full thumbnail cache (8000 rows of 5 KB), no splash
# and no update check. The program's time marks (VIDLARK_TIMING=close: it closes its main
# window once that has been painted) give:
#   start-up:  from exec to the main window's first paint, and from main() to it;
#   shut-down: from the main window's close to the end of main(), and to the process's end.
# The media engine's library loads after the first paint ("engine-load-start", "engine-loaded"
# marks); closing right after that paint, the process's end waits for the load still under way.
# Usage: bench/startup_timing.sh [build dir] [rounds]   (QPA=xcb with a DISPLAY for X11)
. "$(dirname "$0")/program_env.sh"

python3 - "$WORK/tmp/Vidlark.cache" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table t_thumbnail (url text, thumbnail blob)")
db.executemany("insert into t_thumbnail values (?, ?)",
               ((f"http://127.0.0.1/thumbs/{i}.jpg", os.urandom(5000)) for i in range(8000)))
db.commit()
PY
export VIDLARK_TIMING=close

# One run: its marks as "<what> <microseconds>", with the launch and the end seen from here.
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
for _ in $(seq "$ROUNDS"); do
  run | awk '{ t[$1] = $2 }
    function span(label, a, b) {
      if (!(a in t) || !(b in t)) { print "marks missing: " a " " b > "/dev/stderr"; exit 1 }
      printf "%s %.3f\n", label, (t[b] - t[a]) / 1000
    }
    END {
      span("start-up: exec -> main window painted", "exec", "main-window-painted")
      span("start-up: main() -> main window painted", "main", "main-window-painted")
      span("shut-down: close -> end of main()", "main-window-close", "exit")
      span("shut-down: close -> process ended", "main-window-close", "end")
    }'
done | summarize
