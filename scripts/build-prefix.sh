# build-prefix.sh - the common start of the scripts that build a library for
# the Windows build into a PREFIX: the usage check, the error helper, the
# prefix as an absolute path and its work folder beside it. Sourced with the
# script's arguments once `me` names the script:
#
#   me=NAME
#   source "$(dirname "$0")/build-prefix.sh" "$@"
#
# Defines die; sets root (the project), prefix, work (PREFIX.work) and jobs.

die() {
    printf '%s: error: %s\n' "$me" "$*" >&2
    exit 1
}

if [[ $# -ne 1 || -z "$1" ]]; then
    printf 'usage: %s PREFIX\n' "$0" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$1
[[ "$prefix" == /* ]] || prefix="$PWD/$prefix"
prefix=${prefix%/}
[[ -n "$prefix" ]] || die "PREFIX must not be the root directory"
work="$prefix.work"
jobs=${JOBS:-$(nproc)}
