#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in ./build-fuzz and runs each for
# the given number of seconds (default 30), starting from its seeds in
# fuzz/seeds/<target>. New inputs go to a scratch corpus; a crash stops the
# run with the failing input saved in ./build-fuzz/crashes.
#   scripts/fuzz.sh            # 30 s per target
#   scripts/fuzz.sh 14400      # four hours per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTARVIK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
targets=()
for seeds in fuzz/seeds/*/; do targets+=("fuzz_$(basename "$seeds")"); done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

mkdir -p build-fuzz/crashes
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$(mktemp -d)
  cp -r "fuzz/seeds/$name/." "$corpus/"
  echo "== $target for ${seconds}s"
  log=build-fuzz/"$name".log
  status=0
  build-fuzz/bin/"$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/crashes/"$name"- "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^(Done|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" || true
  rm -rf "$corpus"
  if [ "$status" -ne 0 ]; then
    echo "$target failed (exit $status); inputs in build-fuzz/crashes" >&2
    exit 1
  fi
done
