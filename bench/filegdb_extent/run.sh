#!/usr/bin/env bash
# Times the file geodatabase table reader (all cores, two cores) against
# `cat` of the class's .gdbtable and GDAL's exact scan of the same class
# (ogrinfo with SQLite's ST_MinX...), on the polygons of
# ../geojson_extent/make_polygons.py converted by ogr2ogr, page cache warm.
#   bench/filegdb_extent/run.sh [BUILD_DIR]            # 100,000 polygons of 38 vertices
#   TARVIK_BENCH_LARGE=1 bench/filegdb_extent/run.sh   # 1,000,000 of them
# Files go to ${TARVIK_BENCH_DIR:-/tmp/tarvik_filegdb_bench} and are never
# committed; runs per command: TARVIK_BENCH_RUNS (default 10), GDAL's
# TARVIK_BENCH_GDAL_RUNS (default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_filegdb_extent -type f -perm -u+x | head -1)
[ -n "$driver" ] || { echo "build bench_filegdb_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_filegdb_bench}
runs=${TARVIK_BENCH_RUNS:-10}
mkdir -p "$dir"

count=100000
[ "${TARVIK_BENCH_LARGE:-0}" = 1 ] && count=1000000
source=$dir/polygons_${count}_38.geojson
gdb=$dir/polygons_${count}.gdb
[ -s "$source" ] || "$here/../geojson_extent/make_polygons.py" "$count" "$source" 38
[ -d "$gdb" ] || ogr2ogr -f OpenFileGDB -unsetFid "$gdb" "$source" -nln polygons
# The one feature class is the table after the system tables.
table=$(ls "$gdb"/a*.gdbtable | sort | tail -1)
echo "== $count polygons, $(( $(stat -c %s "$table") / 1000000 )) MB of .gdbtable, $(nproc) CPUs"
sql="SELECT MIN(ST_MinX(SHAPE)), MIN(ST_MinY(SHAPE)), MAX(ST_MaxX(SHAPE)), MAX(ST_MaxY(SHAPE)) FROM polygons"
gdal=(ogrinfo -ro -q -dialect SQLite -sql "$sql" "$gdb")
cat "$table" "${table%table}tablx" >/dev/null
echo "ours: $("$driver" "$table")"
echo "GDAL: $("${gdal[@]}" | grep -E '\(Real\)' | tr -s ' ' | tr '\n' ' ')"
hyperfine -N --warmup 1 --runs "$runs" \
  -n "ours, all cores" "$driver $table" \
  -n "ours, 2 cores" "taskset -c 0,1 $driver $table" \
  -n "cat" "cat $table" \
  -n "cat, 2 cores" "taskset -c 0,1 cat $table"
hyperfine --runs "${TARVIK_BENCH_GDAL_RUNS:-3}" -n "GDAL's exact scan" \
  "ogrinfo -ro -q -dialect SQLite -sql '$sql' $gdb"
