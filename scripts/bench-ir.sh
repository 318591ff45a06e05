#!/usr/bin/env bash
# Runs every comparison of the benchmark programs once under callgrind and
# prints instruction ratios: on a shared machine, where times swing, the
# count of instructions is the figure that repeats. The programs are the
# ones bench/CMakeLists.txt declares with kor_bench, so a new one is covered
# as soon as it is declared.
#
#   scripts/bench-ir.sh [build folder]      (default: build)
#
# With BENCH_IR_KEEP=FOLDER each program's output is also kept there, as
# FOLDER/PROGRAM.ir (what `make bench-report` reads).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v valgrind >/dev/null || { echo "bench-ir: valgrind is not installed" >&2; exit 2; }

programs=$(sed -n 's/^[[:space:]]*kor_bench(\([A-Za-z0-9_]*\)[[:space:]].*/\1/p' "$root/bench/CMakeLists.txt")
[ -n "$programs" ] || { echo "bench-ir: no kor_bench programs in bench/CMakeLists.txt" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for program in $programs; do
  echo "== $program"
  if [ ! -x "$build/bin/$program" ]; then
    echo "bench-ir: $build/bin/$program is not built" >&2
    status=1
    continue
  fi
  if ! valgrind --tool=callgrind --callgrind-out-file="$work/$program.out" \
      "$build/bin/$program" --ir="$work/$program.out" >"$work/$program.stdout" 2>"$work/$program.log"; then
    tail -20 "$work/$program.log" >&2
    status=1
  fi
  cat "$work/$program.stdout"
  if [ -n "${BENCH_IR_KEEP:-}" ]; then cp "$work/$program.stdout" "$BENCH_IR_KEEP/$program.ir"; fi
done
exit $status
