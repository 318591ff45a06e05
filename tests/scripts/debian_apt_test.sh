#!/usr/bin/env bash
# The fetch scripts' archive: the one the machine's apt configuration names
# (read by apt itself), or KOR_DEBIAN_MIRROR; never one written into them.
set -euo pipefail
source_dir="$1"
source "$(dirname "${BASH_SOURCE[0]}")/check_support.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial"
codename="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")"

# An apt configuration of our own: the sources below and nothing else.
mirror() {
    printf '%s' "$1" >"$work/sources.list"
    cat >"$work/apt.conf" <<CONF
Dir::Etc::SourceList "$work/sources.list";
Dir::Etc::SourceParts "$work/parts";
Dir::State::Lists "$work/lists";
CONF
    APT_CONFIG="$work/apt.conf" bash -c '. "$1/scripts/debian-apt.sh"; kor_apt_mirror' _ "$source_dir"
}

check "the source of the machine's own release wins" \
    "$(mirror "deb file:/srv/other ${codename:-bookworm}-updates main
deb file:/srv/third nodistro main
deb file:/srv/debian/ ${codename:-bookworm} main
")" "file:/srv/debian"
check "else the first plain suite" \
    "$(mirror "deb file:/srv/security some-security main
deb file:/srv/plain plainsuite main
")" "file:/srv/plain"
check "no source at all gives nothing" "$(mirror "")" ""
check "KOR_DEBIAN_MIRROR names another" \
    "$(KOR_DEBIAN_MIRROR=file:/srv/chosen/ mirror "deb file:/srv/debian ${codename:-bookworm} main
")" "file:/srv/chosen"
check "no archive address is written into the fetch scripts" \
    "$(grep -lE '(https?|ftp)://' "$source_dir"/scripts/*.sh || true)" ""

checks_end
