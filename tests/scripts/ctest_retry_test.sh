#!/usr/bin/env bash
# scripts/ctest-retry.sh on a suite of its own: a case passes only the first
# time unless the retry list names it with a reason; a listed case runs once
# more and is printed; a case that wrote nothing never started its program
# and runs once more too; a list entry without a reason is refused.
set -euo pipefail
source_dir="$1"
source "$(dirname "${BASH_SOURCE[0]}")/check_support.sh"
# Whether `text` holds `part` ("yes" or "no").
holds() {
    if [[ "$1" == *"$2"* ]]; then echo yes; else echo no; fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Cases that pass, fail on their first run only (a mark file says they ran
# before) or always fail; a failing case says so unless it is one that
# writes nothing.
mkdir -p "$work/suite"
cat >"$work/suite/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.13)
project(retry_suite NONE)
enable_testing()
add_test(NAME Suite.Passes COMMAND sh -c "exit 0")
add_test(NAME Suite.FailsOnce COMMAND sh -c "test -e \"$MARKS/once\" || { touch \"$MARKS/once\"; echo failed; exit 1; }")
add_test(NAME Suite.AlwaysFails COMMAND sh -c "echo failed; exit 1")
add_test(NAME Values/Suite.FailsOnce/0 COMMAND sh -c "test -e \"$MARKS/param\" || { touch \"$MARKS/param\"; echo failed; exit 1; }")
add_test(NAME Silent.FailsOnce COMMAND sh -c "test -e \"$MARKS/silent\" || { touch \"$MARKS/silent\"; exit 1; }")
add_test(NAME Silent.AlwaysFails COMMAND sh -c "exit 1")
CMAKE
cmake -S "$work/suite" -B "$work/build" >/dev/null

# Runs the script on the cases matching `filter` with the list `listed`;
# prints its exit status, then what it wrote.
run() {
    local filter=$1 listed=$2
    printf '%s' "$listed" >"$work/list.txt"
    rm -rf "$work/marks"
    mkdir "$work/marks"
    local status=0 output
    output=$(MARKS="$work/marks" KOR_RETRY_LIST="$work/list.txt" \
        "$source_dir/scripts/ctest-retry.sh" "$work/build" -R "$filter" 2>&1) || status=$?
    printf '%s\n%s' "$status" "$output"
}
status() { printf '%s' "${1%%$'\n'*}"; }

out=$(run 'Passes' '')
check "a suite that passes passes" "$(status "$out")" 0
check "and runs nothing twice" "$(holds "$out" "once more")" no

out=$(run '^Suite.FailsOnce$' '')
check "an unlisted case that fails once fails the suite" "$(status "$out")" 1
check "and says it is not listed" "$(holds "$out" "Suite.FailsOnce failed, and is not listed")" yes
check "and is not run again" "$(holds "$out" "once more")" no

out=$(run '^Suite.(FailsOnce|Passes)$' $'# timing cases\n\nSuite.FailsOnce   waits on a child process\n')
check "a listed case that passes on its second run passes" "$(status "$out")" 0
check "and the run says so, with the reason" \
    "$(holds "$out" "Suite.FailsOnce: passed on its second run (waits on a child process)")" yes

out=$(run 'Values' $'Values/Suite.FailsOnce/0  a parameterised case\n')
check "a listed name with the characters of a pattern is run again by that name" "$(status "$out")" 0
check "and only it" "$(holds "$out" "Values/Suite.FailsOnce/0: passed on its second run")" yes

out=$(run 'AlwaysFails' $'Suite.AlwaysFails  starved on a loaded machine\n')
check "a listed case that fails again fails the suite" "$(status "$out")" 1
check "and the run says so" "$(holds "$out" "Suite.AlwaysFails: failed again (starved on a loaded machine)")" yes

out=$(run '^Suite.(FailsOnce|AlwaysFails)$' $'Suite.FailsOnce  a reason\n')
check "a listed case does not excuse an unlisted one" "$(status "$out")" 1
check "which is named" "$(holds "$out" "Suite.AlwaysFails failed, and is not listed")" yes
check "while the listed one still runs twice" "$(holds "$out" "Suite.FailsOnce: passed on its second run")" yes

out=$(run '^(Silent.FailsOnce|Suite.Passes)$' '')
check "an unlisted case that wrote nothing on its first run runs once more and passes" "$(status "$out")" 0
check "and the run says why" \
    "$(holds "$out" "Silent.FailsOnce: passed on its second run (it wrote nothing, so its program never started)")" yes

out=$(run '^Silent.AlwaysFails$' '')
check "a case that writes nothing on both runs fails the suite" "$(status "$out")" 1
check "and the run says so" "$(holds "$out" "Silent.AlwaysFails: failed again (it wrote nothing")" yes

out=$(run '^Suite.(FailsOnce|AlwaysFails)$' '')
check "a case that wrote something is not run again unless listed" "$(holds "$out" "once more")" no

out=$(run 'Passes' $'Suite.FailsOnce\n')
check "an entry without a reason is refused" "$(status "$out")" 2
check "with its line" "$(holds "$out" "list.txt:1: 'Suite.FailsOnce' gives no reason")" yes

out=$(run 'Passes' $'Suite.FailsOnce  one\nSuite.FailsOnce  two\n')
check "an entry listed twice is refused" "$(status "$out")" 2

checks_end
