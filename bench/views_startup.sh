#!/usr/bin/env bash
# Start-up of the real program with the Downloaded Videos and My Favorites catalogs empty, then
# filled with N videos each (default 10,000; every video with a thumbnail of its own, 5-7 KB):
# exec to the main window's first paint (its time mark, VIDLARK_TIMING=close) and the peak
# resident memory of the process, medians of the rounds; then the filled over the empty.
# Usage: bench/views_startup.sh [build dir] [rounds] [videos]   (QPA=xcb with a DISPLAY for X11)
. "$(dirname "$0")/program_env.sh"
VIDEOS="${3:-10000}"
cmake --build "$BUILD" --target fill_view_catalogs --parallel 3 >/dev/null
export VIDLARK_TIMING=close

# One run: "<milliseconds to the painted window> <peak resident kilobytes>".
run() {
  local t0
  t0=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$WORK/peak" "$BUILD/bin/vidlark" 2>"$WORK/marks.log" >/dev/null
  sed -n 's/^vidlark-timing: main-window-painted \([0-9]*\).*/\1/p' "$WORK/marks.log" |
    awk -v t0="$t0" -v peak="$(cat "$WORK/peak")" '{ printf "%.1f %d\n", ($1 - t0 / 1000) / 1000, peak }'
}

# Median of each column of the rounds.
rounds() {
  for _ in $(seq "$ROUNDS"); do run; done | python3 -c '
import statistics, sys
rows = [line.split() for line in sys.stdin if line.strip()]
print(statistics.median(float(r[0]) for r in rows), statistics.median(int(r[1]) for r in rows) / 1024)'
}

run >/dev/null  # provisions the data folder and settles the file cache
DATA=$(dirname "$(find "$WORK/data" -name Downloaded.qzd | head -1)")
read -r empty_ms empty_mb < <(rounds)
SITE=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select min(rowid) from t_site").fetchone()[0])' "$DATA/Kestos.qzd")
"$BUILD/bench-bin/fill_view_catalogs" "$DATA" "$VIDEOS" "$SITE"
run >/dev/null
read -r full_ms full_mb < <(rounds)
printf '%-44s %8.1f ms  peak %7.1f MB\n' "empty catalogs: exec -> painted window" "$empty_ms" "$empty_mb"
printf '%-44s %8.1f ms  peak %7.1f MB\n' "$VIDEOS + $VIDEOS videos: exec -> painted window" "$full_ms" "$full_mb"
python3 -c 'import sys; e, f, em, fm = map(float, sys.argv[1:]); print(f"filled / empty: time {f / e:.2f}x, peak memory {fm - em:+.1f} MB")' \
  "$empty_ms" "$full_ms" "$empty_mb" "$full_mb"
