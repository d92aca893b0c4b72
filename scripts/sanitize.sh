#!/usr/bin/env bash
# Builds Tarvik with AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-sanitize and runs the whole test suite there. Any leak, memory
# error or undefined behaviour fails the run; reports that belong to the
# libraries we use, not to our code, are named with a reason in
# tests/sanitizer/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-sanitize -DTARVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DTARVIK_WERROR="${TARVIK_WERROR:-OFF}" >/dev/null
cmake --build build-sanitize -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$PWD/tests/sanitizer/asan.supp
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/leaks.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 300
