# Sourced by the benchmarks that run the real program: builds it, makes throw-away folders for
# one run of benchmarks (settings without splash and update check, a private runtime folder)
# and points the program at them. Sets ROOT, BUILD, ROUNDS and WORK; arguments: [build dir]
# [rounds]. QPA=xcb with a DISPLAY runs on X11 instead of offscreen.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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
export QT_QPA_PLATFORM="${QPA:-offscreen}" XDG_RUNTIME_DIR="$WORK/run" \
  XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" TMPDIR="$WORK/tmp"

# Reads "<label> <milliseconds>" lines; prints median, p90, min and max of each label.
summarize() {
  python3 -c '
import statistics, sys
spans = {}
for line in sys.stdin:
    label, ms = line.rsplit(" ", 1)
    spans.setdefault(label, []).append(float(ms))
for label, ms in spans.items():
    ms.sort()
    p90 = ms[min(len(ms) - 1, int(0.9 * len(ms)))]
    print(f"{label:42s} {len(ms)} rounds: median {statistics.median(ms):7.1f} ms  "
          f"p90 {p90:7.1f} ms  min {ms[0]:7.1f}  max {ms[-1]:7.1f}")
'
}
