#!/usr/bin/env bash
# Runs every comparison of the benchmark programs once under callgrind and
# prints instruction ratios: on a shared machine, where times swing, the
# count of instructions is the figure that repeats.
#
#   scripts/bench-ir.sh [build folder]      (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
command -v valgrind >/dev/null || { echo "bench-ir: valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for program in bench_core bench_text bench_python bench_scene bench_persist bench_files bench_interrupt; do
  echo "== $program"
  if ! valgrind --tool=callgrind --callgrind-out-file="$work/$program.out" \
      "$build/bin/$program" --ir="$work/$program.out" 2>"$work/$program.log"; then
    tail -20 "$work/$program.log" >&2
    status=1
  fi
done
exit $status
