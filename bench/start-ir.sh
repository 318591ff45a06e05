#!/usr/bin/env bash
# Instructions of `korhost exec pass` against a bare C program that starts
# the same CPython runtime, runs "pass" and ends it (bench/bare_start.c),
# counted by callgrind, which counts the same on a busy machine as on an
# idle one. Prints both totals and their ratio.
#
# Usage: bench/start-ir.sh [BUILD]
set -euo pipefail

build="${1:-build}"
command -v valgrind >/dev/null 2>&1 || { echo "start-ir: valgrind is not installed" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Total instructions of one run of the command, children not followed.
instructions() {
    local out="$work/callgrind.$1"
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/log" \
        || { cat "$work/log" >&2; exit 1; }
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out"
}

bare="$(instructions bare "$build/bin/bare_start")"
host="$(instructions korhost "$build/bin/korhost" exec pass)"
printf 'bare_start            %12d instructions\n' "$bare"
printf 'korhost exec pass     %12d instructions\n' "$host"
awk -v h="$host" -v b="$bare" 'BEGIN { printf "ratio                 %12.3f\n", h / b }'
