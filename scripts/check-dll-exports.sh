#!/usr/bin/env bash
# Checks with the cross objdump that a DLL exports exactly the names given.
#
#   scripts/check-dll-exports.sh DLL NAME...
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 DLL NAME..." >&2
    exit 2
fi
dll=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# The name pointer table lists one "[ordinal] name" line per export.
actual=$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                                       on && /^[ \t]*\[/ { print $NF; next }
                                       on { on = 0 }' | sort)
wanted=$(printf '%s\n' "$@" | sort)
if [[ "$actual" != "$wanted" ]]; then
    echo "check-dll-exports: $dll exports:" >&2
    printf '%s\n' "${actual:-(nothing)}" >&2
    echo "but should export exactly: $*" >&2
    exit 1
fi
echo "check-dll-exports: $dll exports only $*"
