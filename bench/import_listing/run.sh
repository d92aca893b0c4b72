#!/usr/bin/env bash
# Builds and runs the folder-listing benchmark of the catalog dialog on the
# offscreen platform. Arguments go to the program: [FILES [RUNS]].
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TARVIK_BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target bench_import_listing >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_import_listing" "$@"
