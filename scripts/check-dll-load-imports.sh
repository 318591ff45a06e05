#!/usr/bin/env bash
# Checks with the cross objdump that the loader binds none of the libraries
# named when it loads DLL: the DLL imports them on first use and binds them
# itself (a library the loader would bind by name, from wherever the DLL
# search path finds one first).
#
#   scripts/check-dll-load-imports.sh DLL NAME...
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 DLL NAME..." >&2
    exit 2
fi
dll=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
imports=$("$objdump" -p "$dll" | awk '/^[ \t]*DLL Name:/ { print tolower($3) }')
status=0
for name in "$@"; do
    if grep -qxF "$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')" <<<"$imports"; then
        echo "check-dll-load-imports: the loader binds $name when it loads $dll" >&2
        status=1
    fi
done
[[ $status == 0 ]] && echo "check-dll-load-imports: $dll leaves $* to itself"
exit $status
