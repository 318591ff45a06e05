#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time on a copy of
# its committed seed corpus. Exits non-zero when a fuzzer finds a fault.
#
#   scripts/run-fuzz.sh [seconds]     (default 60 per target; FUZZ_BUILD sets the folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=${FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$out"

# What every target needs: the byte string, the object model behind service
# lookups, and the pool with its lock and guarded allocation.
common=(
  src/text/plxcstring.cpp
  src/framework/korobject.cpp
  src/memory/plxpool.cpp
  src/memory/bucketmemorypool.cpp
  src/memory/plxrealloc.cpp
  src/platform/critical_section_posix.cpp
  src/persist/korid.cpp
)

# utf8: the wide string's UTF-8 coder.
utf8=(
  fuzz/fuzz_utf8.cpp
  src/text/korwstring.cpp
)

# records: the section streams, the ID parameters and the host's raw files,
# record tags and dump.
records=(
  fuzz/fuzz_records.cpp
  src/persist/korbinaryfile.cpp
  src/persist/korfile.cpp
  src/params/parameter.cpp
  src/params/parameterrecord.cpp
  src/params/koridpar.cpp
  src/params/koridspar.cpp
  src/params/parameterclasses.cpp
  host/binary_files.cpp
  host/file_magic.cpp
  host/service_provider.cpp
  host/host_ids.cpp
  host/model_file.cpp
  host/model_dump.cpp
)

build() {
  local name=$1
  shift
  local sources=("$@" "${common[@]}")
  clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Wall -Wextra -Werror -I"$root/include" -I"$root/src" -I"$root/host" \
    "${sources[@]/#/$root/}" -o "$out/fuzz_$name"
}

run() {
  local name=$1
  local corpus
  corpus=$(mktemp -d)
  cp "$root"/fuzz/corpus/"$name"/* "$corpus"/
  # The pool keeps its blocks for the life of the process by design.
  local status=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
    "$out/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "$corpus" || status=$?
  rm -rf "$corpus"
  return $status
}

build utf8 "${utf8[@]}"
build records "${records[@]}"
run utf8
run records
