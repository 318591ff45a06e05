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

die() {
    echo "windows-test: $*" >&2
    exit 1
}

# One wineserver and one Wine desktop for the whole suite.
source "$root/scripts/wine-session.sh"
wine_session_start "$prefix"

# Each case runs once; only the cases of tests/retry-list.txt may run once
# more, and every case run twice is printed, as in the Linux suite.
if ! "$root/scripts/ctest-retry.sh" "$build" -j "$jobs" --timeout 300; then
    die "tests of the Windows build failed under Wine (listed above)"
fi

# The scene example, as a user runs it. Windows writes CR LF to a text-mode
# standard output; the lines must be the Linux build's.
scene="$root/examples/scene.py"
windows_out=$(cd "$build/bin" && "${wine_run[@]}" ./korhost.exe run "$scene") ||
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
