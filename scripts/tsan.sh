#!/usr/bin/env bash
# Builds Tarvik with ThreadSanitizer in ./build-tsan and runs the tests of
# the background jobs: the helper itself and everything that runs on it
# (extent reads, details, folder fills, the module's preload, Check Data's
# window job), the chunked read helper and the readers on it (shapefile,
# file geodatabase, FlatGeobuf, GeoJSON, GeoJSON sequences, GeoPackage, CSV,
# reprojection) and Check Data's threads, its GeoJSON reader's among them.
# A race in our code fails the run; Qt's and GDAL's own threads are left out
# in tests/sanitizer/tsan.supp. The FIFO tests stay out:
# TSan reports the FIFO watchdog's flag, read and written only under its
# mutex, as a race.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-tsan -DTARVIK_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_WERROR="${TARVIK_WERROR:-OFF}" >/dev/null
targets=(base_background_tests base_tests tarvik_given_up_workers_test tarvik_extent_read_job_test
         tarvik_check_window_parts_test
         tarvik_catalog_fill_test tarvik_catalog_dialog_test import_catalog_tests window_tests
         geojson_extent_tests geojson_long_geometry_tests geojsonseq_extent_tests geopackage_tests
         csv_gdal_agreement_tests check_tests)
cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizer/tsan.supp"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 300 \
  -R '^(base\.(BackgroundWork|ChunkedRead|Spreads/EveryChunk)|import\.(Workers|RunningWorkers|ExtentReadJob|CheckDataJobTest|CatalogFill|CatalogDialog)|import_catalog\.(ShapefileRecords|FlatGeobufFeaturesTest\.(ManyChunks|Cancelled|Progress)|ReprojectionTest|FileGdbProgress)|window\.ImportModulePreload|geojson\.(GeoJson(Chunks|Extent)|Forms/LongGeometry|LongGeometryProgress)\.|geojsonseq\.|geopackage\.|csv\.CsvFiles\.(ManyRecords|WindowAndPartEdges|FileChangedDuringRead)|csv\.CsvRead\.|check\.(CheckDataTest|GeoJsonCheckProgress|Files/GeoJsonCheckTest)\.)'
