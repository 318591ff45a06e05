#!/usr/bin/env bash
# Runs a build's test suite through ctest, each case once. A case passes only
# if it passes the first time, except the cases that tests/retry-list.txt
# names, each with its reason, which may run once more; every case run again
# is printed, with its reason and how its second run went.
#
#   scripts/ctest-retry.sh BUILD [CTEST_OPTION...]
#
# The list holds one case a line: its ctest name, blanks, and why it may run
# twice. Blank lines and lines that start with '#' are ignored; a name
# without a reason is an error of the list.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 BUILD [CTEST_OPTION...]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
list=${KOR_RETRY_LIST:-$root/tests/retry-list.txt}

die() {
    echo "ctest-retry: $*" >&2
    exit 2
}

declare -A reasons=()
if [[ -f "$list" ]]; then
    number=0
    while IFS= read -r line || [[ -n "$line" ]]; do
        number=$((number + 1))
        line=${line%$'\r'}
        [[ -z "${line//[[:space:]]/}" || "$line" =~ ^[[:space:]]*# ]] && continue
        if [[ ! "$line" =~ ^([^[:space:]]+)[[:space:]]+([^[:space:]].*)$ ]]; then
            die "$list:$number: '$line' gives no reason"
        fi
        [[ -z "${reasons[${BASH_REMATCH[1]}]+set}" ]] || die "$list:$number: ${BASH_REMATCH[1]} is listed twice"
        reasons[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    done <"$list"
fi

failed_log="$build/Testing/Temporary/LastTestsFailed.log"
rm -f "$failed_log"
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
if [[ $status -eq 0 ]]; then
    exit 0
fi
# ctest failed without naming a case (no tests, a broken build tree).
[[ -s "$failed_log" ]] || exit "$status"

# The options a second run keeps: not those that choose cases (the case is
# chosen by its name) or run them in parallel.
again=()
skip_value=0
for option in "$@"; do
    if [[ $skip_value -eq 1 ]]; then
        skip_value=0
        continue
    fi
    case "$option" in
    -R | -E | -I | -L | -LE | -j | --tests-regex | --exclude-regex | --label-regex | --parallel)
        skip_value=1 ;;
    -j* | --parallel=* | --tests-regex=* | --exclude-regex=*) ;;
    *) again+=("$option") ;;
    esac
done

# The failed cases, as ctest numbers and names them ("N:NAME").
mapfile -t failures <"$failed_log"
# The cases whose output was empty, from ctest's log of this run (read before
# a second run writes a new one).
declare -A silent=()
while IFS= read -r name; do
    silent[$name]=1
done < <(awk '
    / Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^Output:$/ { state = 1; next }
    state == 1 && /^-+$/ { state = 2; next }
    state == 2 { if ($0 == "<end of output>") print name; state = 0 }
' "$build/Testing/Temporary/LastTest.log" 2>/dev/null || true)
retried=()
outcome=0
for entry in "${failures[@]}"; do
    name=${entry#*:}
    if [[ -z "${reasons[$name]+set}" && -n "${silent[$name]+set}" ]]; then
        reasons[$name]="it wrote nothing, so its program never started"
    fi
    if [[ -z "${reasons[$name]+set}" ]]; then
        echo "ctest-retry: $name failed, and is not listed in ${list#$root/} as a case that may run twice" >&2
        outcome=1
        continue
    fi
    echo "ctest-retry: running $name once more (${reasons[$name]})" >&2
    # The failed case alone, by its whole name; a name that selects nothing
    # is a failure, not an empty pass.
    pattern="^$(printf '%s' "$name" | sed 's/[][\\.^$*+?(){}|/]/\\&/g')\$"
    if ctest --test-dir "$build" --output-on-failure --no-tests=error "${again[@]}" -R "$pattern"; then
        retried+=("$name: passed on its second run (${reasons[$name]})")
    else
        retried+=("$name: failed again (${reasons[$name]})")
        outcome=1
    fi
done
if [[ ${#retried[@]} -gt 0 ]]; then
    echo "ctest-retry: cases run twice:" >&2
    printf '  %s\n' "${retried[@]}" >&2
fi
exit "$outcome"
