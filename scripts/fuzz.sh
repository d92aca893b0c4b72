#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in ./build-fuzz and runs each for
# the given number of seconds (default 30), starting from its seeds in
# fuzz/seeds/<target> (the dataset seeds are made by fuzz/make_dataset_seeds.sh).
# New inputs go to a scratch corpus; a crash stops the run with the failing
# input saved in ./build-fuzz/crashes. The loop runs without leak checks
# (GDAL's caches made LeakSanitizer scan the heap after nearly every input);
# the corpus it leaves is then run once with them.
#   scripts/fuzz.sh            # 30 s per target
#   scripts/fuzz.sh 14400      # four hours per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTARVIK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
names=(number_text layer_file shapefile_records filegdb_table flatgeobuf_features geopackage_blob csv_extent dataset_{geojson,geopackage,flatgeobuf,csv,shapefile,filegdb} geojson_extent plain_geometry geojsonseq_extent)
targets=("${names[@]/#/fuzz_}")
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
# The dataset seeds are made with GDAL's own tools rather than kept as binaries.
rm -rf build-fuzz/seeds/dataset_* build-fuzz/seeds/shapefile_records build-fuzz/seeds/geopackage_blob \
  build-fuzz/seeds/flatgeobuf_features build-fuzz/seeds/filegdb_table
fuzz/make_dataset_seeds.sh build-fuzz/seeds >/dev/null
fuzz/make_shapefile_records_seeds.sh build-fuzz/seeds/shapefile_records >/dev/null
fuzz/make_geopackage_blob_seeds.sh build-fuzz/seeds/geopackage_blob >/dev/null
fuzz/make_flatgeobuf_features_seeds.sh build-fuzz/seeds/flatgeobuf_features >/dev/null
fuzz/make_filegdb_table_seeds.sh build-fuzz/seeds/filegdb_table >/dev/null

# In the loop only, a short quarantine and no allocation stacks: GDAL's
# drivers allocate so much that this gave 5-20% more inputs a second. A crash
# then reports no allocation stack; run its saved input again for that.
loop_asan=malloc_context_size=0:quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}
# A changed byte in a coordinate system's name or authority sends PROJ
# through its whole database, up to a second an input. Kept in the corpus,
# such inputs took most of the time (a GeoJSON target fell to about 400
# inputs a second); weighing each input by how fast it runs keeps them
# without letting them crowd out the rest (about 1,500).
loop_flags=(-entropic_scale_per_exec_time=1 -detect_leaks=0)
mkdir -p build-fuzz/crashes
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$(mktemp -d)
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=build-fuzz/seeds/$name
  cp -r "$seeds/." "$corpus/"
  echo "== $target for ${seconds}s"
  log=build-fuzz/"$name".log
  status=0
  ASAN_OPTIONS=$loop_asan build-fuzz/bin/"$target" -max_total_time="$seconds" -print_final_stats=1 "${loop_flags[@]}" \
    -artifact_prefix=build-fuzz/crashes/"$name"- "$corpus" >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || build-fuzz/bin/"$target" -runs=0 -detect_leaks=1 \
    -artifact_prefix=build-fuzz/crashes/"$name"-leak- "$corpus" >>"$log" 2>&1 || status=$?
  grep -E '^(Done|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" || true
  rm -rf "$corpus"
  if [ "$status" -ne 0 ]; then
    echo "$target failed (exit $status); inputs in build-fuzz/crashes" >&2
    exit 1
  fi
done
