#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own.
#
#   scripts/wine-run.sh WINEPREFIX PROGRAM [ARG...]
#
# The prefix is created on first use (once, however many programs start at
# the same moment). Nothing of a display is used, and the Unix PYTHON*
# variables are kept from the Windows programs, whose runtime would take
# them for its own.
#
# Without a wineserver running for the prefix, Wine starts one that keeps
# the program's standard error open until it ends; scripts/wine-session.sh
# therefore starts its own first, with no stream of ours.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 WINEPREFIX PROGRAM [ARG...]" >&2
    exit 2
fi
prefix=$1
shift
# Wine takes only an absolute prefix.
[[ "$prefix" == /* ]] || prefix="$PWD/$prefix"

wine=""
for candidate in "${KOR_WINE64:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
        wine=$candidate
        break
    fi
done
[[ -n "$wine" ]] || { echo "wine-run: no wine64 (scripts/install-deps.sh windows installs it)" >&2; exit 127; }

export WINEPREFIX=$prefix
export WINEDEBUG=${KOR_WINEDEBUG:--all}
# No Mono or Gecko installer, no menu entries.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
# The out-of-memory notice goes to standard error instead of a message box.
export KOR_NO_MESSAGE_BOX=1
unset DISPLAY WAYLAND_DISPLAY
while IFS= read -r name; do
    unset "$name"
done < <(compgen -e | grep '^PYTHON' || true)

if [[ ! -f "$prefix/.ready" ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 8
        if [[ ! -f "$prefix/.ready" ]]; then
            "$wine" wineboot --init >/dev/null 2>&1 && touch "$prefix/.ready"
        fi
    ) 8>"$prefix.lock"
    [[ -f "$prefix/.ready" ]] || { echo "wine-run: could not create the Wine prefix $prefix" >&2; exit 127; }
fi
exec "$wine" "$@"
