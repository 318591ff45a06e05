#!/usr/bin/env bash
# CPython's own regression tests, in the bare python2.7 of the runtime's
# build and inside korhost: per module the tests that pass in both, and the
# total ratio (scripts/pyregress/compare.py says more).
#
# Usage: scripts/pyregress.sh BUILD [JOBS]
#
# BUILD is a configured and built build tree that uses the fetched CPython;
# its test suite (Debian 11's libpython2.7-testsuite of the same release) is
# fetched into the same place on the first run.
set -euo pipefail

me="pyregress"
die() {
    printf '%s: error: %s\n' "$me" "$*" >&2
    exit 2
}

[[ $# -ge 1 ]] || { printf 'usage: %s BUILD [JOBS]\n' "$0" >&2; exit 2; }
build="$(cd "$1" && pwd)" || die "no build tree $1"
jobs="${2:-$(nproc)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

cache="$build/CMakeCache.txt"
[[ -r "$cache" ]] || die "$build is not configured"
setting() {
    sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1
}
prefix="$(setting KOR_PYTHON27_PREFIX)"
python="$(setting KOR_PYTHON_PROGRAM)"
korhost="$build/bin/korhost"
[[ -x "$korhost" ]] || die "$korhost is not built"
[[ -n "$prefix" && "$python" == "$prefix/"* ]] \
    || die "the build does not use the fetched CPython (configure with -DKOR_PYTHON27_USE_SYSTEM=OFF)"

bash "$here/fetch-python27.sh" "$prefix" libpython2.7-testsuite
exec "$python" -E "$here/pyregress/compare.py" --python "$python" --korhost "$korhost" \
    --work "$build/pyregress" --jobs "$jobs"
