#!/usr/bin/env bash
# Times `tarvik analyze --finest --check` (Import's read, Apply and Check
# Data over every feature, on all cores) against `ogr2ogr -f OpenFileGDB`
# writing the same file with the options Tarvik copies, on the generated
# polygons of bench/geojson_extent (38 distinct positions a ring, 39 with its
# closing one) as GeoJSON and as a shapefile, with the files in the page cache.
#   bench/check_data/run.sh [BUILD_DIR]          # 100,000 polygons
#   TARVIK_BENCH_LARGE=1 bench/check_data/run.sh  # 1,000,000 polygons
# Files go to ${TARVIK_BENCH_DIR:-/tmp/tarvik_check_bench} and are never
# committed; runs per command: TARVIK_BENCH_RUNS (default 5; 1 on the
# large files). Prints each command's median, the check's share of
# ogr2ogr's time, and the check's peak RSS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
tarvik=$build/bin/tarvik
[ -x "$tarvik" ] || { echo "build tarvik first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_check_bench}
count=100000
[ "${TARVIK_BENCH_LARGE:-0}" = 1 ] && count=1000000
runs=${TARVIK_BENCH_RUNS:-$([ "$count" -ge 1000000 ] && echo 1 || echo 5)}
mkdir -p "$dir"

geojson=$dir/polygons_${count}_38.geojson
shapefile=$dir/polygons_${count}_38.shp
[ -s "$geojson" ] || "$here/../geojson_extent/make_polygons.py" "$count" "$geojson" 38
[ -s "$shapefile" ] || ogr2ogr -f "ESRI Shapefile" "$shapefile" "$geojson"
echo "== $count polygons, $(nproc) CPUs"

for file in "$geojson" "$shapefile"; do
  name=$(basename "$file")
  cat "${file%.*}".* >/dev/null
  options=$("$tarvik" analyze --finest --format gdal-options "$file")
  echo "-- $name: $options"
  "$tarvik" analyze --finest --check --worst 0 "$file" | grep -E '^(At|On) '
  # FileGDB takes no feature id 0, which the GeoJSON's ids begin with.
  # shellcheck disable=SC2086
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$dir/times.json" \
    -n "check" "$tarvik analyze --finest --check $file" \
    --prepare "rm -rf $dir/out.gdb" \
    -n "ogr2ogr" "ogr2ogr -f OpenFileGDB -unsetFid $dir/out.gdb $file $options" >/dev/null
  python3 - "$dir/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
check, write = results["check"]["median"], results["ogr2ogr"]["median"]
print(f"median s: check {check:.3f}, ogr2ogr {write:.3f}; check / ogr2ogr {check / write:.3f}")
PY
  /usr/bin/time -v "$tarvik" analyze --finest --check "$file" 2>&1 >/dev/null |
    grep -E 'Maximum resident' | sed 's/^\s*/check: /'
done
