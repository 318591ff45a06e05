#!/usr/bin/env bash
# The performance table from one run: every benchmark program under
# callgrind (as `make bench-ir` runs them) and once timed, then every
# comparison whose label starts with a row name ("P4 pool alloc+free ...")
# collected into one table by scripts/bench-report.py: figure, anchor,
# ratio, goal, met or not. Rows P1 to P10 without a comparison yet are shown
# as "no figure".
#
#   scripts/bench-report.sh [build folder]    (default: build)
#
# BENCH_REPORT_REPETITIONS (default 3) sets the timed repetitions.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
repetitions=${BENCH_REPORT_REPETITIONS:-3}
command -v python3 >/dev/null || { echo "bench-report: python3 is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

echo "bench-report: instructions under callgrind" >&2
BENCH_IR_KEEP="$work" "$root/scripts/bench-ir.sh" "$build" >"$work/bench-ir.log" || status=1

programs=$(sed -n 's/^[[:space:]]*kor_bench(\([A-Za-z0-9_]*\)[[:space:]].*/\1/p' "$root/bench/CMakeLists.txt")
for program in $programs; do
  echo "bench-report: $program timed, $repetitions repetitions" >&2
  if ! "$build/bin/$program" --repetitions="$repetitions" >"$work/$program.time" 2>"$work/$program.time.log"; then
    tail -20 "$work/$program.time.log" >&2
    status=1
  fi
done

python3 "$root/scripts/bench-report.py" "$work" || status=1
exit $status
