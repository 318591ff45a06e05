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

# The prefix first (created once), then one wineserver kept for the whole
# suite and stopped at the end whatever happens; it holds none of our output.
"${run[@]}" cmd /c exit 0 >/dev/null 2>&1 || true
wineserver=/usr/lib/wine/wineserver
[[ -x "$wineserver" ]] || wineserver=$(command -v wineserver || true)
if [[ -n "$wineserver" ]]; then
    WINEPREFIX="$prefix" "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    trap 'WINEPREFIX="$prefix" "$wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
fi

# On a heavily loaded machine Wine now and then fails to start a program at
# all (no output, a few milliseconds); a failed case is run once more, so a
# case fails only when it fails twice.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2

# The scene example, as a user runs it. Windows writes CR LF to a text-mode
# standard output; the lines must be the Linux build's.
scene="$root/examples/scene.py"
windows_out=$(cd "$build/bin" && "${run[@]}" ./korhost.exe run "$scene" | tr -d '\r')
if [[ -n "$linux_build" && -x "$linux_build/bin/korhost" ]]; then
    linux_out=$("$linux_build/bin/korhost" run "$scene")
    if [[ "$windows_out" != "$linux_out" ]]; then
        echo "korhost.exe run examples/scene.py differs from the Linux build:" >&2
        diff <(printf '%s\n' "$linux_out") <(printf '%s\n' "$windows_out") >&2 || true
        exit 1
    fi
    echo "korhost.exe run examples/scene.py: the same output as the Linux build"
else
    printf '%s\n' "$windows_out"
fi
