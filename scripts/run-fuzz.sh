#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (the CMake option KOR_FUZZ), and runs each for a
# bounded time on a copy of its committed seed corpus. Exits non-zero when a
# fuzzer finds a fault.
#
#   scripts/run-fuzz.sh [seconds]     (default 60 per target; FUZZ_BUILD sets the folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=${FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOR_SANITIZE=ON -DKOR_FUZZ=ON -DKOR_BUILD_TESTS=OFF -DKOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j "${JOBS:-4}" --target fuzz_utf8 fuzz_records

run() {  # run TARGET CORPUS-FOLDER
  local corpus
  corpus=$(mktemp -d)
  cp "$root/fuzz/corpus/$2"/* "$corpus"/
  # The pool keeps its blocks for the life of the process by design.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    "$out/bin/$1" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/$1-" "$corpus" || { rm -rf "$corpus"; return 1; }
  rm -rf "$corpus"
}

run fuzz_utf8 utf8
run fuzz_records records
