#!/usr/bin/env bash
# Times the GeoPackage blob reader (all cores, two cores) against `cat` of
# the file and GDAL's scans of the same table, in one run, with the file in
# the page cache:
#   - GDAL's exact scan: ogrinfo's SQLite dialect over the layer as GDAL
#     reads it (INDIRECT_SQLITE: every geometry parsed by GDAL);
#   - the blob headers' envelopes by GDAL's SQL functions (-dialect SQLite
#     on the file itself), which parse no WKB and trust what each header claims.
#   bench/geopackage_extent/run.sh [BUILD_DIR]        # 1,000,000 polygons of 38 vertices
# The file is bench/geojson_extent's generated FeatureCollection, converted
# with ogr2ogr, in ${TARVIK_BENCH_DIR:-/tmp/tarvik_gpkg_bench}; never committed.
# Runs per command: TARVIK_BENCH_RUNS (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_geopackage_extent -type f -perm -u+x | head -1)
[ -n "$driver" ] || { echo "build bench_geopackage_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_gpkg_bench}
runs=${TARVIK_BENCH_RUNS:-5}
count=${TARVIK_BENCH_COUNT:-1000000}
mkdir -p "$dir"
file=$dir/polygons_${count}_38.gpkg
if [ ! -s "$file" ]; then
  "$here/../geojson_extent/make_polygons.py" "$count" "$dir/polygons.geojson" 38
  ogr2ogr -f GPKG -nln polygons "$file" "$dir/polygons.geojson"
  rm "$dir/polygons.geojson"
fi
echo "== $count polygons, $(( $(stat -c %s "$file") / 1000000 )) MB, $(nproc) CPUs"
cat "$file" >/dev/null
select="SELECT MIN(ST_MinX(geom)), MIN(ST_MinY(geom)), MAX(ST_MaxX(geom)), MAX(ST_MaxY(geom)) FROM polygons"
exact="ogrinfo -ro -q -dialect INDIRECT_SQLITE -sql '$select' $file"
headers="ogrinfo -ro -q -dialect SQLite -sql '$select' $file"
echo "ours:         $("$driver" "$file" polygons)"
echo "GDAL exact:   $(sh -c "$exact" | grep -E '\(Real\)' | sed 's/.*= //' | tr '\n' ' ')"
echo "GDAL headers: $(sh -c "$headers" | grep -E '\(Real\)' | sed 's/.*= //' | tr '\n' ' ')"
hyperfine -N --warmup 1 --runs "$runs" \
  -n "ours, all cores" "$driver $file polygons" \
  -n "ours, 2 cores" "taskset -c 0,1 $driver $file polygons" \
  -n "cat" "cat $file" \
  -n "cat, 2 cores" "taskset -c 0,1 cat $file"
hyperfine --warmup 1 --runs "$runs" \
  -n "GDAL exact scan" "$exact" \
  -n "GDAL exact scan, 2 cores" "taskset -c 0,1 $exact" \
  -n "GDAL header envelopes" "$headers"
