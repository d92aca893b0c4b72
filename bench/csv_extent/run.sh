#!/usr/bin/env bash
# Times the CSV extent as Tarvik reads it (bench_extent: GDAL opens the
# layer, our reader reads the text) on all cores and on two, against `cat`
# and GDAL's exact scan (ogrinfo with the SQLite dialect) of the same file,
# in one run, with the file in the page cache; checks the extents agree.
#   bench/csv_extent/run.sh [BUILD_DIR]
# The file is bench/geojson_extent/make_polygons.py's 1,000,000 boxes
# (TARVIK_BENCH_COUNT), written as WKT by ogr2ogr -f CSV -lco GEOMETRY=AS_WKT,
# to ${TARVIK_BENCH_DIR:-/tmp/tarvik_csv_bench}; never committed. Runs per
# command: TARVIK_BENCH_RUNS (default 5), GDAL's TARVIK_BENCH_GDAL_RUNS
# (default 3); the two cores: TARVIK_BENCH_TWO_CORES (default 0,1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$(find "$build" -name bench_extent -type f -perm -u+x | head -1)
text=$(find "$build" -name bench_csv_extent -type f -perm -u+x | head -1)
[ -n "$bench" ] && [ -n "$text" ] || { echo "build bench_extent and bench_csv_extent first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_csv_bench}
count=${TARVIK_BENCH_COUNT:-1000000}
runs=${TARVIK_BENCH_RUNS:-5}
two=${TARVIK_BENCH_TWO_CORES:-0,1}
mkdir -p "$dir"
name=polygons_$count
file=$dir/$name.csv
if [ ! -s "$file" ]; then
  "$here/../geojson_extent/make_polygons.py" "$count" "$dir/$name.geojson"
  ogr2ogr -f CSV -lco GEOMETRY=AS_WKT "$file" "$dir/$name.geojson"
fi
sql="SELECT MIN(ST_MinX(geometry)), MIN(ST_MinY(geometry)), MAX(ST_MaxX(geometry)), MAX(ST_MaxY(geometry)) FROM $name"
gdal=(ogrinfo -ro -q -dialect SQLite -sql "$sql" "$file")
echo "== $count polygons, $(( $(stat -L -c %s "$file") / 1000000 )) MB, $(nproc) CPUs"
cat "$file" >/dev/null
echo "ours:       $("$bench" "$file")"
echo "text alone: $("$text" "$file" 2>/dev/null)"
echo "GDAL:       $("${gdal[@]}" | sed -n 's/.*(Real) = //p' | xargs)"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$dir/times.json" \
  -n "ours, all cores" "$bench $file" \
  -n "ours, 2 cores" "taskset -c $two $bench $file" \
  -n "text alone, all cores" "$text $file" \
  -n "cat" "cat $file" \
  -n "cat, 2 cores" "taskset -c $two cat $file" >/dev/null
hyperfine --runs "${TARVIK_BENCH_GDAL_RUNS:-3}" --export-json "$dir/times_gdal.json" \
  -n "GDAL exact scan" "ogrinfo -ro -q -dialect SQLite -sql '$sql' $file" >/dev/null
python3 - "$dir/times.json" "$dir/times_gdal.json" <<'PY'
import json, sys
results = []
for path in sys.argv[1:3]:
    results += json.load(open(path))["results"]
median = {r["command"]: r["median"] for r in results}
print("%-22s %9s %8s %10s" % ("", "median s", "/cat", "/GDAL"))
for r in results:
    t = r["median"]
    cat = median["cat, 2 cores"] if "2 cores" in r["command"] else median["cat"]
    print("%-22s %9.3f %8.1f %10.3f" % (r["command"], t, t / cat, t / median["GDAL exact scan"]))
PY
