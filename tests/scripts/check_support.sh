# Sourced by the script tests: `check WHAT GOT EXPECTED` prints one line,
# ok or FAIL, and counts the failures; `checks_end` ends the test with them.
fails=0
check() {
    if [[ "$2" == "$3" ]]; then
        printf 'ok   %s\n' "$1"
    else
        printf 'FAIL %s: got "%s", expected "%s"\n' "$1" "$2" "$3"
        fails=$((fails + 1))
    fi
}
checks_end() {
    if [[ $fails -ne 0 ]]; then
        echo "$fails check(s) failed" >&2
        exit 1
    fi
    exit 0
}
