#!/usr/bin/env bash
# Times the GeoJSON extent reader (one thread, two cores, all cores) against
# a plain simdjson pass that sums every number, `cat` and `ogrinfo -ro -so -al`
# on the same generated file in the same run, with the file in the page cache.
#   bench/geojson_extent/run.sh [BUILD_DIR]          # 100,000 polygons of 38 vertices (~150 MB)
#   TARVIK_BENCH_LARGE=1 bench/geojson_extent/run.sh  # 1,000,000 of them (~1.5 GB)
#   TARVIK_BENCH_DETAILED=1 bench/geojson_extent/run.sh  # one polygon of 10,000,000 vertices
#                                                          # (~350 MB), TARVIK_BENCH_VERTICES
# Files go to ${TARVIK_BENCH_DIR:-/tmp/tarvik_geojson_bench} and are never
# committed; runs per command: TARVIK_BENCH_RUNS (default 5), ogrinfo's
# TARVIK_BENCH_GDAL_RUNS (default 3, 1 on the large file).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
driver=$(find "$build" -name bench_geojson_extent -type f -perm -u+x | head -1)
plain=$(find "$build" -name bench_simdjson_sum -type f -perm -u+x | head -1)
[ -n "$driver" ] && [ -n "$plain" ] ||
  { echo "build bench_geojson_extent and bench_simdjson_sum first" >&2; exit 1; }
dir=${TARVIK_BENCH_DIR:-/tmp/tarvik_geojson_bench}
runs=${TARVIK_BENCH_RUNS:-5}
mkdir -p "$dir"

if [ "${TARVIK_BENCH_DETAILED:-0}" = 1 ]; then
  # One geometry far longer than the reader's window, as a coastline is.
  vertices=${TARVIK_BENCH_VERTICES:-10000000}
  file=$dir/polygon_1_${vertices}.geojson
  [ -s "$file" ] || "$here/make_polygons.py" 1 "$file" "$vertices"
  echo "== one polygon of $vertices vertices, $(( $(stat -c %s "$file") / 1000000 )) MB, $(nproc) CPUs"
  cat "$file" >/dev/null
  echo "ours:    $("$driver" "$file")"
  # GDAL refuses a feature of more than 200 MB unless told otherwise.
  gdal="ogrinfo -ro -so -al --config OGR_GEOJSON_MAX_OBJ_SIZE 0 $file"
  echo "GDAL:    $($gdal | grep '^Extent')"
  hyperfine -N --warmup 1 --runs "$runs" \
    -n "ours, 1 thread" "$driver --threads 1 $file" \
    -n "ours, all cores" "$driver $file"
  hyperfine -N --runs "${TARVIK_BENCH_GDAL_RUNS:-3}" -n "ogrinfo" "$gdal"
  for threads in 1 0; do
    /usr/bin/time -v "$driver" --threads "$threads" "$file" 2>&1 >/dev/null |
      grep -E 'Maximum resident' | sed "s/^\s*/ours (--threads $threads): /"
  done
  exit 0
fi

count=100000
[ "${TARVIK_BENCH_LARGE:-0}" = 1 ] && count=1000000
gdal_runs=${TARVIK_BENCH_GDAL_RUNS:-$([ "$count" -ge 1000000 ] && echo 1 || echo 3)}
file=$dir/polygons_${count}_38.geojson
[ -s "$file" ] || "$here/make_polygons.py" "$count" "$file" 38
megabytes=$(( $(stat -c %s "$file") / 1000000 ))
echo "== $count polygons, $megabytes MB, $(nproc) CPUs"
cat "$file" >/dev/null
echo "ours:    $("$driver" "$file")"
echo "GDAL:    $(ogrinfo -ro -so -al "$file" | grep '^Extent')"
echo "simdjson sum: $("$plain" "$file")"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$dir/times.json" \
  -n "ours, 1 thread" "$driver --threads 1 $file" \
  -n "ours, 2 cores" "taskset -c 0,1 $driver $file" \
  -n "ours, all cores" "$driver $file" \
  -n "simdjson sum" "$plain $file" \
  -n "cat" "cat $file" >/dev/null
hyperfine -N --runs "$gdal_runs" --export-json "$dir/times_gdal.json" \
  -n "ogrinfo" "ogrinfo -ro -so -al $file" >/dev/null
python3 - "$dir/times.json" "$dir/times_gdal.json" "$megabytes" <<'PY'
import json, sys
results = []
for path in sys.argv[1:3]:
    results += json.load(open(path))["results"]
mb = float(sys.argv[3])
mean = {r["command"]: r["mean"] for r in results}
print("%-16s %9s %8s %9s %11s %8s %10s" % ("", "mean s", "± s", "MB/s", "/simdjson", "/cat",
                                           "/ogrinfo"))
for r in results:
    t = r["mean"]
    print("%-16s %9.3f %8.3f %9.0f %11.2f %8.1f %10.3f" % (
        r["command"], t, r["stddev"] or 0, mb / t, t / mean["simdjson sum"], t / mean["cat"],
        t / mean["ogrinfo"]))
print("ours on 2 cores / ours on 1 thread: %.2f" % (mean["ours, 2 cores"] / mean["ours, 1 thread"]))
PY
for threads in 1 0; do
  /usr/bin/time -v "$driver" --threads "$threads" "$file" 2>&1 >/dev/null |
    grep -E 'Maximum resident' | sed "s/^\s*/ours (--threads $threads): /"
done
