#!/usr/bin/env bash
# A listing page's cost against its size (bench/script/bench_listing.cpp, BM_ListingPageSize):
# pages of 24, 240, 2,400 and 4,800 videos, the median time of the page, its cost per video and
# that cost against the 24-video page's. A page costs per video about what a small one does.
# With CALLGRIND=1 the figures are instruction counts of one page under valgrind, which load on
# the machine does not change.
# Usage: bench/listing_growth.sh [build dir] [repetitions]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
REPS="${2:-5}"
BENCH="$BUILD/bench-bin/bench_listing"
[ -f "$BUILD/build.ninja" ] ||
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target bench_listing --parallel 3 >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ "${CALLGRIND:-0}" = 1 ]; then
  for n in 24 240 2400 4800; do
    valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.$n" \
      --toggle-collect='vidlark::script::RunListingPage*' "$BENCH" \
      --benchmark_filter="BM_ListingPageSize/$n\$" --benchmark_min_time=0 \
      --benchmark_format=json 2>/dev/null >"$WORK/out.$n.json"
    # Counted inside the listing operations only, per operation.
    total=$(callgrind_annotate "$WORK/cg.$n" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
    runs=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["iterations"])' "$WORK/out.$n.json")
    echo "$n $((total / runs))"
  done >"$WORK/figures"
  UNIT="instructions"
else
  "$BENCH" --benchmark_filter='BM_ListingPageSize' --benchmark_repetitions="$REPS" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$WORK/out.json"
  python3 - "$WORK/out.json" >"$WORK/figures" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        n = int(b["run_name"].split("/")[1])
        unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}[b["time_unit"]]
        print(n, b["real_time"] * unit * 1e3)  # milliseconds
PY
  UNIT="ms"
fi
python3 -c '
import sys
unit = sys.argv[1]
rows = [(int(n), float(v)) for n, v in (line.split() for line in sys.stdin)]
base = rows[0][1] / rows[0][0]
head = ("videos", "page (%s)" % unit, "per video", "per video / 24-page")
print("%7s %20s %14s %20s" % head)
for n, v in rows:
    print(f"{n:7d} {v:20.3f} {v / n:14.4f} {v / n / base:20.2f}")
' "$UNIT" <"$WORK/figures"
