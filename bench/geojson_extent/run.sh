#!/usr/bin/env bash
# Times the GeoJSON extent reader against `ogrinfo -ro -so -al` on the same
# generated file in the same run, with the file in the page cache.
#   bench/geojson_extent/run.sh [BUILD_DIR]          # 100,000 small polygons (28 MB)
#   TARVIK_BENCH_LARGE=1 bench/geojson_extent/run.sh  # and 1,000,000 of 38
#                                                     # vertices (~1.5 GB)
# Files go to ${TARVIK_BENCH_DIR:-/tmp/tarvik_geojson_bench}; runs per file:
# TARVIK_BENCH_RUNS (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_geojson_extent -type f -perm -u+x | head -1)
[ -n "$driver" ] || { echo "build bench_geojson_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_geojson_bench}
runs=${TARVIK_BENCH_RUNS:-5}
mkdir -p "$dir"

counts=(100000)
[ "${TARVIK_BENCH_LARGE:-0}" = 1 ] && counts+=(1000000)
for count in "${counts[@]}"; do
  vertices=4
  [ "$count" -lt 1000000 ] || vertices=38
  file=$dir/polygons_${count}_$vertices.geojson
  [ -s "$file" ] || "$here/make_polygons.py" "$count" "$file" "$vertices"
  megabytes=$(( $(stat -c %s "$file") / 1000000 ))
  echo "== $count polygons, $megabytes MB"
  cat "$file" >/dev/null
  start=$(date +%s.%N); cat "$file" >/dev/null; end=$(date +%s.%N)
  echo "cat from cache: $(echo "$megabytes / ($end - $start)" | bc -l | xargs printf '%.0f') MB/s"
  echo "ours:   $("$driver" "$file")"
  echo "GDAL:   $(ogrinfo -ro -so -al "$file" | grep '^Extent')"
  hyperfine --warmup 1 --runs "$runs" --export-json "$dir/times_$count.json" \
    -n ours "$driver $file" -n ogrinfo "ogrinfo -ro -so -al $file"
  python3 - "$dir/times_$count.json" "$megabytes" <<'PY'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
mb = float(sys.argv[2])
print("ours %.0f MB/s, ogrinfo %.0f MB/s, ratio %.3f" % (
    mb / times["ours"], mb / times["ogrinfo"], times["ours"] / times["ogrinfo"]))
PY
  /usr/bin/time -v "$driver" "$file" 2>&1 >/dev/null | grep -E 'Maximum resident' |
    sed 's/^\s*/ours: /'
done
