#!/usr/bin/env bash
# Instructions per host call from Python, counted by callgrind: each loop of
# bench_python runs CALLS calls once under callgrind, the empty loop is
# subtracted, and the ratios are printed. Instruction counts repeat from run
# to run where times on a shared machine do not.
#   bench/calls_ir.sh [BUILD_DIR] [CALLS]
set -euo pipefail
build="${1:-build}"
calls="${2:-20000}"
bench="$build/bin/bench_python"
command -v valgrind >/dev/null || { echo "calls_ir: valgrind is needed" >&2; exit 2; }

irOf() {
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=korBenchMeasuredLoop \
    --callgrind-out-file=/dev/null "$bench" --ir "$1" "$calls" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

empty=$(irOf loop_empty)
declare -A per
for loop in loop_kor_noop loop_bare_noop loop_kor_noop3 loop_bare_convert3 loop_host_noop3; do
  total=$(irOf "$loop")
  per[$loop]=$(( (total - empty) / calls ))
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "instructions per call, empty loop subtracted ($calls calls):"
printf '  kor.noop()              %6d   bare %6d   ratio %s\n' \
  "${per[loop_kor_noop]}" "${per[loop_bare_noop]}" "$(ratio "${per[loop_kor_noop]}" "${per[loop_bare_noop]}")"
printf '  kor.noop(1, 2.5, '"'"'a'"'"')   %6d   bare %6d   ratio %s (goal <= 2.5)\n' \
  "${per[loop_kor_noop3]}" "${per[loop_bare_convert3]}" "$(ratio "${per[loop_kor_noop3]}" "${per[loop_bare_convert3]}")"
printf '  the same host calls without the plug-in: %d; the plug-in'"'"'s own share: %d (goal < 150)\n' \
  "${per[loop_host_noop3]}" "$(( ${per[loop_kor_noop3]} - ${per[loop_host_noop3]} ))"
