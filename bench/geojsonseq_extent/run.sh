#!/usr/bin/env bash
# Times the GeoJSON sequence reader (all cores and two) against `cat`, GDAL's
# exact scan (ogrinfo with SQLite's MIN/MAX over every geometry) and, when it
# is installed, DuckDB's JSON reader, on the same file in the page cache.
#   bench/geojsonseq_extent/run.sh [BUILD_DIR]   # 1,000,000 polygons (~1.5 GB)
# The file is bench/geojson_extent's generated FeatureCollection with one
# feature a line, cut into a sequence (its header, its commas and its
# closing line dropped); it goes to ${TARVIK_BENCH_DIR:-/tmp/tarvik_geojsonseq_bench}
# and is never committed. TARVIK_BENCH_COUNT changes the count, TARVIK_BENCH_RUNS
# the runs (default 5; GDAL's scan once). DuckDB: `npm install @duckdb/node-api` in a
# folder outside the project and give it as TARVIK_DUCKDB_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_geojsonseq_extent -type f -perm -u+x | head -1)
[ -n "$driver" ] || { echo "build bench_geojsonseq_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_geojsonseq_bench}
count=${TARVIK_BENCH_COUNT:-1000000}
runs=${TARVIK_BENCH_RUNS:-5}
mkdir -p "$dir"
collection=$dir/polygons_${count}_38.geojson
file=$dir/polygons.geojsonl
if [ ! -s "$file" ]; then
  [ -s "$collection" ] || "$here/../geojson_extent/make_polygons.py" "$count" "$collection" 38
  sed -e '1d;$d' -e 's/^,//' "$collection" >"$file"
fi
echo "== $count polygons, $(( $(stat -c %s "$file") / 1000000 )) MB, $(nproc) CPUs"
cat "$file" >/dev/null
gdal_sql='SELECT MIN(ST_MinX(geometry)), MIN(ST_MinY(geometry)), MAX(ST_MaxX(geometry)), MAX(ST_MaxY(geometry)) FROM polygons'
echo "ours:   $("$driver" "$file")"
echo "GDAL:   $(ogrinfo -ro -q -dialect SQLite -sql "$gdal_sql" "$file" | grep -E '\(Real\)' | tr -s ' \n' ' ')"
commands=(-n "ours, all cores" "$driver $file" -n "ours, 2 cores" "taskset -c 0,1 $driver $file"
          -n "cat" "cat $file")
if [ -n "${TARVIK_DUCKDB_DIR:-}" ]; then
  duckdb="env NODE_PATH=$TARVIK_DUCKDB_DIR/node_modules node $here/duckdb_extent.mjs $file"
  echo "DuckDB: $($duckdb)"
  commands+=(-n "duckdb" "$duckdb")
fi
hyperfine -N --warmup 1 --runs "$runs" "${commands[@]}"
hyperfine -N --runs 1 -n "GDAL exact scan" "ogrinfo -ro -q -dialect SQLite -sql '$gdal_sql' $file"
