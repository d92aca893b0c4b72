#!/usr/bin/env bash
# Times the FlatGeobuf features reader against `cat` of the file and GDAL's
# exact scan (the SQLite dialect's MIN(ST_MinX(...)) over every geometry),
# on all cores and on two (`taskset -c 0,1`), with the file in the page
# cache, and checks that both give the same extent to the last digit.
#   bench/flatgeobuf_extent/run.sh [BUILD_DIR]
# The file is bench/geojson_extent's 1,000,000 rough circles of 38 vertices,
# converted by ogr2ogr (with the spatial index, as ogr2ogr writes by
# default), in ${TARVIK_BENCH_DIR:-/tmp/tarvik_fgb_bench}, never committed;
# TARVIK_BENCH_COUNT changes the count; TARVIK_BENCH_Z=1 times a copy with
# each polygon's area as its Z (ogr2ogr -dim XYZ -zfield area), the Z range
# then compared too. Runs per command: TARVIK_BENCH_RUNS
# (default 10), the scan's TARVIK_BENCH_GDAL_RUNS (default 3). hyperfine's
# -N runs cat without a shell, its output to /dev/null as for the reader.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_flatgeobuf_extent -type f -perm -u+x | head -1)
[ -n "$driver" ] || { echo "build bench_flatgeobuf_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_fgb_bench}
count=${TARVIK_BENCH_COUNT:-1000000}
runs=${TARVIK_BENCH_RUNS:-10}
gdal_runs=${TARVIK_BENCH_GDAL_RUNS:-3}
mkdir -p "$dir"
geojson=$dir/polygons_${count}_38.geojson
file=$dir/polygons_${count}.fgb
[ -s "$geojson" ] || "$here/../geojson_extent/make_polygons.py" "$count" "$geojson" 38
[ -s "$file" ] || ogr2ogr -f FlatGeobuf "$file" "$geojson"
columns="MIN(ST_MinX(geometry)),MIN(ST_MinY(geometry)),MAX(ST_MaxX(geometry)),MAX(ST_MaxY(geometry))"
if [ "${TARVIK_BENCH_Z:-0}" = 1 ]; then
  plain=$file
  file=$dir/polygons_${count}_z.fgb
  [ -s "$file" ] || ogr2ogr -f FlatGeobuf -dim XYZ -zfield area "$file" "$plain"
  columns="$columns,MIN(ST_MinZ(geometry)),MAX(ST_MaxZ(geometry))"
fi
layer=$(ogrinfo -ro -q "$file" | sed -n 's/^1: \([^ ]*\).*/\1/p')
sql="SELECT $columns FROM \"$layer\""
echo "== $count polygons, $(( $(stat -c %s "$file") / 1000000 )) MB, $(nproc) CPUs"
cat "$file" >/dev/null
ours=$("$driver" "$file")
gdal=$(ogrinfo -ro -q -dialect SQLite -sql "$sql" "$file" | sed -n 's/.*(Real) = //p' | paste -sd'|')
echo "ours: $ours"
echo "GDAL: $gdal"
# ogrinfo prints six decimals; the tests compare the bits.
python3 - "$ours" "$gdal" <<'PY'
import sys
ours, gdal = ([float(v) for v in a.split("|")] for a in sys.argv[1:3])
if len(ours) != len(gdal) or any(abs(a - b) > 1e-6 * max(1.0, abs(b)) for a, b in zip(ours, gdal)):
    sys.exit("the extents or Z ranges differ")
PY
hyperfine -N --warmup 1 --runs "$runs" \
  -n "ours, all cores" "$driver $file" \
  -n "ours, 2 cores" "taskset -c 0,1 $driver $file" \
  -n "cat, all cores" "cat $file" \
  -n "cat, 2 cores" "taskset -c 0,1 cat $file"
hyperfine -N --runs "$gdal_runs" \
  -n "GDAL's scan, all cores" "ogrinfo -ro -q -dialect SQLite -sql '$sql' $file" \
  -n "GDAL's scan, 2 cores" "taskset -c 0,1 ogrinfo -ro -q -dialect SQLite -sql '$sql' $file"
