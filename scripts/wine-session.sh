# Sourced by the scripts that run many Windows programs under Wine in one
# prefix (scripts/windows-test.sh, scripts/pyregress-windows.sh):
#
#   source scripts/wine-session.sh
#   wine_session_start PREFIX     (then run programs with "${wine_run[@]}")
#
# One wineserver for the whole run (a server per program start costs
# seconds), started before any program: a server that Wine starts itself
# keeps the standard error of the program it starts with (a pipe of ctest or
# of CI, whose reader would wait for the server). Ours has its streams on
# /dev/null, ends 60 s after its last program should the script be killed,
# and is stopped when the script exits, also on an interrupt.
#
# The same holds for the desktop process (explorer.exe /desktop) that Wine
# starts from the first program that needs a window station's desktop:
# msi.dll does as it loads (import _msi), and the program's streams would
# stay open in it until the server ends. Ours comes first, on /dev/null, and
# ends with the server. It is started once the prefix exists: on a fresh
# prefix it would otherwise race Wine's set-up of the prefix and be gone.
#
# Failures end the script with a line on standard error and status 1.

wine_session_die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

wine_session_server() {
    "$wine_session_wineserver" "$@" </dev/null >/dev/null 2>&1
}

wine_session_stop() {
    wine_session_server -k || true
    wine_session_server -w || true
}

wine_session_start() {
    local prefix=$1 candidate
    wine_run=("$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine-run.sh" "$prefix")
    wine_session_wineserver=""
    for candidate in "${KOR_WINESERVER:-}" /usr/lib/wine/wineserver "$(command -v wineserver || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            wine_session_wineserver=$candidate
            break
        fi
    done
    [[ -n "$wine_session_wineserver" ]] ||
        wine_session_die "no wineserver (scripts/install-deps.sh windows installs wine64)"
    export WINEPREFIX="$prefix"
    mkdir -p "$prefix"
    # A server an earlier run of this prefix left (one that was killed).
    wine_session_stop
    trap wine_session_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    wine_session_server -p60 || wine_session_die "the wineserver for $prefix did not start"
    "${wine_run[@]}" cmd /c exit 0 >/dev/null 2>&1 || wine_session_die "Wine cannot run programs in $prefix"
    "${wine_run[@]}" explorer /desktop </dev/null >/dev/null 2>&1 &
    "${wine_run[@]}" cmd /c exit 0 >/dev/null 2>&1 || wine_session_die "Wine cannot run programs in $prefix"
}
