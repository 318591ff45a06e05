#!/usr/bin/env bash
# Runs the Windows build's suite under Wine: every test program through
# ctest (in parallel, all in one Wine prefix and under one wineserver), then
# korhost.exe on the scene example, whose output must be the Linux build's.
#
#   scripts/windows-test.sh WINDOWS_BUILD [LINUX_BUILD]   (JOBS: parallel tests)
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 WINDOWS_BUILD [LINUX_BUILD]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
linux_build=${2:-}
jobs=${JOBS:-$(nproc)}
prefix="$build/wine"
run=("$root/scripts/wine-run.sh" "$prefix")

die() {
    echo "windows-test: $*" >&2
    exit 1
}

# One wineserver for the whole suite (a server per program start costs
# seconds), started before any program: a server that Wine starts itself
# keeps the standard error of the program it starts with (a pipe of ctest or
# of CI, whose reader would wait for the server). Ours has its streams on
# /dev/null, ends 60 s after its last program should this script be killed,
# and is stopped at the end whatever happens, also on an interrupt.
wineserver=""
for candidate in "${KOR_WINESERVER:-}" /usr/lib/wine/wineserver "$(command -v wineserver || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
        wineserver=$candidate
        break
    fi
done
[[ -n "$wineserver" ]] || die "no wineserver (scripts/install-deps.sh windows installs wine64)"
export WINEPREFIX="$prefix"
server() {
    "$wineserver" "$@" </dev/null >/dev/null 2>&1
}
stop_server() {
    server -k || true
    server -w || true
}
mkdir -p "$prefix"
# A server an earlier run of this prefix left (one that was killed).
stop_server
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
server -p60 || die "the wineserver for $prefix did not start"
# The same holds for the desktop process (explorer.exe /desktop) that Wine
# starts from the first program that needs a window station's desktop:
# msi.dll does as it loads (import _msi), and the program's streams would
# stay open in it until the server ends. Ours comes first, on /dev/null, and
# ends with the server.
# It is started once the prefix exists: on a fresh prefix it would otherwise
# race Wine's set-up of the prefix and be gone.
"${run[@]}" cmd /c exit 0 >/dev/null 2>&1 || die "Wine cannot run programs in $prefix"
"${run[@]}" explorer /desktop </dev/null >/dev/null 2>&1 &
"${run[@]}" cmd /c exit 0 >/dev/null 2>&1 || die "Wine cannot run programs in $prefix"

# Each case runs once; only the cases of tests/retry-list.txt may run once
# more, and every case run twice is printed, as in the Linux suite.
if ! "$root/scripts/ctest-retry.sh" "$build" -j "$jobs" --timeout 300; then
    die "tests of the Windows build failed under Wine (listed above)"
fi

# The scene example, as a user runs it. Windows writes CR LF to a text-mode
# standard output; the lines must be the Linux build's.
scene="$root/examples/scene.py"
windows_out=$(cd "$build/bin" && "${run[@]}" ./korhost.exe run "$scene") ||
    die "korhost.exe run examples/scene.py failed under Wine"
windows_out=$(printf '%s\n' "$windows_out" | tr -d '\r')
if [[ -n "$linux_build" && -x "$linux_build/bin/korhost" ]]; then
    linux_out=$("$linux_build/bin/korhost" run "$scene")
    if [[ "$windows_out" != "$linux_out" ]]; then
        diff <(printf '%s\n' "$linux_out") <(printf '%s\n' "$windows_out") >&2 || true
        die "korhost.exe run examples/scene.py differs from the Linux build (diff above)"
    fi
    echo "korhost.exe run examples/scene.py: the same output as the Linux build"
else
    printf '%s\n' "$windows_out"
fi
