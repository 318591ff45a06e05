#!/usr/bin/env bash
# CPython's own regression tests for the Windows build, under Wine: in the
# python.exe built with the runtime and inside korhost.exe, module by module
# (scripts/pyregress/modules-windows.txt), compared as scripts/pyregress.sh
# compares them on Linux (scripts/pyregress/compare.py, run by the Linux
# build's python2.7), with the differences the host keeps in
# scripts/pyregress/differences-windows.txt.
#
# Usage: scripts/pyregress-windows.sh WINDOWS_BUILD LINUX_BUILD [JOBS [MODULE...]]
#
# The test package comes from the CPython source the Windows runtime was
# built from; it goes into the build tree's runtime only (an installed
# runtime has none).
set -euo pipefail

me="pyregress-windows"
die() {
    printf '%s: error: %s\n' "$me" "$*" >&2
    exit 2
}

[[ $# -ge 2 ]] || { printf 'usage: %s WINDOWS_BUILD LINUX_BUILD [JOBS]\n' "$0" >&2; exit 2; }
windows="$(cd "$1" && pwd)" || die "no build tree $1"
linux="$(cd "$2" && pwd)" || die "no build tree $2"
jobs="${3:-$(nproc)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

home="$windows/python27"
korhost="$windows/bin/korhost.exe"
[[ -f "$home/python.exe" && -f "$korhost" ]] || die "$windows is not a built Windows build (make windows)"
driver_python="$(sed -n 's/^KOR_PYTHON_PROGRAM:[A-Z]*=//p' "$linux/CMakeCache.txt" 2>/dev/null | head -n 1)"
[[ -x "$driver_python" ]] || die "the Linux build $linux has no python2.7 to run the comparison"

# Every test folder of the standard library (test, and the packages' own
# test and tests), as the source has them.
source_lib="$(find "$home.work" -maxdepth 2 -path '*/Python-*/Lib' -type d | head -n 1)"
[[ -n "$source_lib" ]] || die "no CPython source under $home.work"
if [[ ! -f "$home/Lib/test/regrtest.py" ]]; then
    (cd "$source_lib" && find . -type d \( -name test -o -name tests \) -prune -print0 |
        tar --null -T - -cf -) | tar -C "$home/Lib" -xf - || die "cannot copy the test package into $home/Lib"
fi

# One wineserver and one Wine desktop for the whole run.
source "$here/wine-session.sh"
wine_session_start "$windows/wine"

"$driver_python" -E "$here/pyregress/compare.py" --runner "${wine_run[*]}" \
    --python "$home/python.exe" --korhost "$korhost" --work "$windows/pyregress" --jobs "$jobs" \
    --modules "$here/pyregress/modules-windows.txt" \
    --differences "$here/pyregress/differences-windows.txt" "${@:4}"
