#!/usr/bin/env bash
# The real program at rest: CPU time and wake-ups (context switches of all its threads and of
# its engine hosts') while it idles, from 5 s after start on, with FAVORITES favorites whose
# thumbnails are all stored (5 KB each) and a full thumbnail cache. Prints the share of one core
# and the wake-ups a second, per round and their medians.
# Usage: bench/idle_wakeups.sh [build dir] [rounds] [favorites] [seconds measured]
#        (QPA=xcb with a DISPLAY for X11)
FAVORITES="${3:-10000}"
SECONDS_MEASURED="${4:-10}"
. "$(dirname "$0")/program_env.sh" "${1:-}" "${2:-5}"

DATA="$WORK/data/Quorvane/Vidlark"
mkdir -p "$DATA"
python3 - "$DATA" "$WORK/tmp/Vidlark.cache" "$FAVORITES" <<'PY'
import os, sqlite3, sys
data, cache, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
fav = sqlite3.connect(os.path.join(data, "Favorites.qzd"))
fav.execute("create table t_item (iname text, fid integer, idescribe text, author text, "
            "thumb integer, duration text, sid integer, url text, vurl text, sname text, "
            "turl text)")
fav.executemany("insert into t_item values (?,1,?,?,?,?,1,?,?,?,?)",
                ((f"Favorite {i}", "A description", "author", i + 1, "100",
                  f"http://127.0.0.1:9/watch/{i}", f"http://127.0.0.1:9/p/{i}.swf", "YouTube",
                  f"http://127.0.0.1:9/t/{i}.jpg") for i in range(n)))
fav.commit()
thumbs = sqlite3.connect(os.path.join(data, "FavoritesThumb.qzd"))
thumbs.execute("create table t_thumbnail (url text, thumbnail blob)")
thumbs.executemany("insert into t_thumbnail values (?, ?)",
                   ((f"http://127.0.0.1:9/t/{i}.jpg", os.urandom(5000)) for i in range(n)))
thumbs.commit()
db = sqlite3.connect(cache)
db.execute("create table t_thumbnail (url text, thumbnail blob)")
db.executemany("insert into t_thumbnail values (?, ?)",
               ((f"http://127.0.0.1/thumbs/{i}.jpg", os.urandom(5000)) for i in range(8000)))
db.commit()
PY

TICKS=$(getconf CLK_TCK)
# "<cpu ticks> <context switches>" of the process and all its threads, and of its engine
# hosts (vidlark-engine, the one kept ready among them) with theirs.
sample() {
  local pid=$1 cpu=0 switches=0 t p
  for p in "$pid" $(pgrep -P "$pid" -x vidlark-engine); do
    cpu=$((cpu + $(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
    for t in /proc/"$p"/task/*/status; do
      switches=$((switches + $(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t" 2>/dev/null || echo 0)))
    done
  done
  echo "$cpu $switches"
}

run() {
  "$BUILD/bin/vidlark" >/dev/null 2>&1 &
  local pid=$! before after
  sleep 5
  before=$(sample "$pid")
  sleep "$SECONDS_MEASURED"
  after=$(sample "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  set -- $before $after
  echo "idle: share of a core (%) $(awk -v a="$1" -v b="$3" -v t="$TICKS" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", 100 * (b - a) / t / s }')"
  echo "idle: wake-ups a second $(awk -v a="$2" -v b="$4" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.1f", (b - a) / s }')"
}
run >/dev/null  # provisions the templates, adds the indexes, settles the file cache
for _ in $(seq "$ROUNDS"); do
  run
done | tee /dev/stderr | python3 -c '
import statistics, sys
spans = {}
for line in sys.stdin:
    label, value = line.rsplit(" ", 1)
    spans.setdefault(label, []).append(float(value))
for label, values in spans.items():
    print(f"{label:40s} {len(values)} rounds: median {statistics.median(values):7.2f}  "
          f"min {min(values):7.2f}  max {max(values):7.2f}")
'
