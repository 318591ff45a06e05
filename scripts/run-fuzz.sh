#!/usr/bin/env bash
# Builds the UTF-8 fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time on a copy of the
# committed seed corpus. Exits non-zero when the fuzzer finds a fault.
#
#   scripts/run-fuzz.sh [seconds]     (default 60; FUZZ_BUILD sets the folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=${FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$out"

# Only what the wide string needs: the string itself, the byte string, the
# object model behind service lookups, and the pool with its lock.
sources=(
  fuzz/fuzz_utf8.cpp
  src/text/korwstring.cpp
  src/text/plxcstring.cpp
  src/framework/korobject.cpp
  src/memory/plxpool.cpp
  src/memory/bucketmemorypool.cpp
  src/memory/plxrealloc.cpp
  src/platform/critical_section_posix.cpp
  src/persist/korid.cpp
)
clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Werror -I"$root/include" -I"$root/src" \
  "${sources[@]/#/$root/}" -o "$out/fuzz_utf8"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/fuzz/corpus/utf8/* "$corpus"/

# The pool keeps its blocks for the life of the process by design.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  "$out/fuzz_utf8" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$corpus"
