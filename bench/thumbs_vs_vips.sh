#!/bin/sh
# Thumbnail conversion of a 640x480 JPEG: ThumbImage::LoadFromDownload against vipsthumbnail
# making a 240-pixel thumbnail of the same file, in the same run.
# Usage: bench/thumbs_vs_vips.sh [build-dir] [copies]
set -eu
build=${1:-build}
copies=${2:-400}
bench="$build/bench-bin/bench_thumbs"
[ -x "$bench" ] || { echo "build bench_thumbs first: cmake --build $build --target bench_thumbs" >&2; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail not found (libvips-tools)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
src="$work/source.jpg"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x480 -frames:v 1 -q:v 3 "$src"
mkdir "$work/in" "$work/out"
i=0
while [ "$i" -lt "$copies" ]; do cp "$src" "$work/in/$i.jpg"; i=$((i + 1)); done

# vipsthumbnail over many files in one process, so its start-up is spread over them;
# one worker thread, as the thumbnail thread converts one image at a time.
start=$(date +%s%N)
VIPS_CONCURRENCY=1 vipsthumbnail -s 240 -o "$work/out/%s.jpg[Q=75]" "$work"/in/*.jpg
end=$(date +%s%N)
vips_us=$(( (end - start) / 1000 / copies ))

out=$(VIDLARK_BENCH_JPEG="$src" "$bench" --benchmark_format=csv --benchmark_min_time=2 2>/dev/null)
ours_us=$(echo "$out" | awk -F, '/^"BM_LoadFromDownload"/ { printf "%d", $3 }')
files_us=$(echo "$out" | awk -F, '/^"BM_LoadFromDownloadFiles"/ { printf "%d", $3 }')

echo "source: $(stat -c %s "$src") bytes, 640x480 JPEG; $copies files for vipsthumbnail"
echo "vipsthumbnail -s 240 (per file, incl. file I/O): ${vips_us} us"
echo "LoadFromDownload (in memory):                    ${ours_us} us"
echo "LoadFromDownload (file in, blob file out):       ${files_us} us"
awk -v a="$ours_us" -v b="$files_us" -v v="$vips_us" 'BEGIN {
    printf "ratio to vipsthumbnail: %.2f (in memory), %.2f (files); goal <= 1.50\n", a / v, b / v }'
