# debian-apt.sh - a private apt for fetching packages of another Debian
# release into the build tree, without touching the machine's apt state or
# dpkg database. Sourced by the fetch scripts; it defines functions only.
#
#   . scripts/debian-apt.sh
#   kor_apt_init WORK SUITE [deb-src]   private configuration and index in WORK
#   kor_apt_version PACKAGE             the version SUITE offers
#   kor_apt_download DEST PACKAGE=VERSION...   .deb files into DEST (kept)
#   kor_apt_source DEST SOURCE=VERSION  a source package into DEST (kept)
#
# The archive is the Debian archive the machine's own apt configuration
# names (the sources of the machine's own release, as apt itself reads
# them); KOR_DEBIAN_MIRROR names another. Errors go through kor_apt_die,
# which a caller may redefine (default: message on stderr, exit 1).
#
# Idempotent: the package index is fetched once per WORK and SUITE and
# fetched again only when a download finds it stale; packages already in
# DEST are not fetched again. Runs on one WORK are serialised by a lock.

kor_apt_me="${kor_apt_me:-debian-apt}"

if ! declare -F kor_apt_die >/dev/null; then
    kor_apt_die() {
        printf '%s: error: %s\n' "$kor_apt_me" "$*" >&2
        exit 1
    }
fi

kor_apt_keyring="/usr/share/keyrings/debian-archive-keyring.gpg"

# The Debian archive of the machine: the first source whose suite is the
# machine's own release (VERSION_CODENAME), else the first plain suite (no
# "-updates", "-security" and the like). apt itself reads the sources, in
# whatever format and place the machine's configuration gives them.
kor_apt_mirror() {
    if [[ -n "${KOR_DEBIAN_MIRROR:-}" ]]; then
        printf '%s\n' "${KOR_DEBIAN_MIRROR%/}"
        return 0
    fi
    local codename="" listing
    if [[ -r /etc/os-release ]]; then
        codename="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")"
    fi
    local scratch
    scratch="$(mktemp -d)" || return 1
    mkdir -p "$scratch/partial"
    listing="$(apt-get -o "Dir::State::Lists=$scratch" -o Debug::NoLocking=1 \
        --print-uris update 2>/dev/null)"
    rm -rf "$scratch"
    printf '%s\n' "$listing" | awk -v own="$codename" '
        {
            uri = $1
            gsub(/'\''/, "", uri)
            if (uri !~ /\/dists\/[^\/]+\/(InRelease|Release)$/) next
            suite = uri; sub(/\/(InRelease|Release)$/, "", suite); sub(/.*\/dists\//, "", suite)
            base = uri; sub(/\/dists\/.*/, "", base)
            if (own != "" && suite == own && mine == "") mine = base
            if (suite !~ /-/ && plain == "") plain = base
        }
        END {
            if (mine != "") print mine
            else if (plain != "") print plain
        }'
}

# kor_apt_init WORK SUITE [deb-src]
kor_apt_init() {
    local work="$1" suite="$2" with_src="${3:-}"
    for tool in apt-get apt-cache dpkg-deb; do
        command -v "$tool" >/dev/null 2>&1 || kor_apt_die "required tool '$tool' not found"
    done
    [[ -r "$kor_apt_keyring" ]] \
        || kor_apt_die "Debian archive keyring $kor_apt_keyring not found (install debian-archive-keyring)"
    mkdir -p "$work" 2>/dev/null || kor_apt_die "cannot create work folder $work"

    kor_apt_work="$work"
    kor_apt_suite="$suite"
    kor_apt_log="$work/apt.log"
    local lists="$work/state/lists" empty="$work/empty.d" cache="$work/cache"
    mkdir -p "$lists/partial" "$cache/archives/partial" "$empty" \
        || kor_apt_die "cannot create apt state folders under $work"
    touch "$kor_apt_log"

    if command -v flock >/dev/null 2>&1; then
        exec 8>"$work/lock"
        flock 8
    fi

    kor_apt_uri="$(kor_apt_mirror)"
    [[ -n "$kor_apt_uri" ]] \
        || kor_apt_die "no Debian archive in the machine's apt configuration; set KOR_DEBIAN_MIRROR"

    local sources="$work/sources.list" wanted
    wanted="deb [signed-by=$kor_apt_keyring] $kor_apt_uri $suite main"
    if [[ -n "$with_src" ]]; then
        wanted+=$'\n'"deb-src [signed-by=$kor_apt_keyring] $kor_apt_uri $suite main"
    fi
    # Another archive or kind of source: the old index no longer applies.
    if [[ ! -f "$sources" || "$(cat "$sources")" != "$wanted" ]]; then
        printf '%s\n' "$wanted" >"$sources"
        rm -f "$lists"/*_dists_* "$work/updated"
    fi

    kor_apt_opts=(
        -o "Dir::Etc::SourceList=$sources"
        -o "Dir::Etc::SourceParts=$empty"
        -o "Dir::Etc::Preferences=/dev/null"
        -o "Dir::Etc::PreferencesParts=$empty"
        -o "Dir::State::Lists=$lists"
        -o "Dir::State::Status=/dev/null"
        -o "Dir::Cache=$cache"
        -o "Debug::NoLocking=1"
        -o "APT::Architecture=amd64"
        -o "APT::Architectures=amd64"
        -o "APT::Get::List-Cleanup=0"
        -o "Acquire::Languages=none"
    )
    if [[ "$(id -u)" -eq 0 ]]; then
        # Root would hand downloads to the _apt user, which cannot write our
        # private folders; keep everything as root instead.
        kor_apt_opts+=(-o "APT::Sandbox::User=root")
    fi

    [[ -f "$work/updated" ]] || kor_apt_update
}

kor_apt_update() {
    printf '=== apt-get update (%s %s)\n' "$kor_apt_uri" "$kor_apt_suite" >>"$kor_apt_log"
    rm -f "$kor_apt_work/updated"
    apt-get -qq "${kor_apt_opts[@]}" -o "APT::Update::Error-Mode=any" update \
        >>"$kor_apt_log" 2>&1 \
        || kor_apt_die "apt-get update for Debian $kor_apt_suite from $kor_apt_uri failed; see $kor_apt_log"
    compgen -G "$kor_apt_work/state/lists/*_dists_${kor_apt_suite}_main_binary-amd64_Packages*" \
        >/dev/null \
        || kor_apt_die "no package index for Debian $kor_apt_suite main arrived from $kor_apt_uri; see $kor_apt_log"
    touch "$kor_apt_work/updated"
}

# kor_apt_version PACKAGE: prints the candidate version in the private index.
kor_apt_version() {
    local version
    version="$(apt-cache "${kor_apt_opts[@]}" show --no-all-versions "$1" 2>>"$kor_apt_log" \
        | awk '/^Version:/ { print $2; exit }')"
    [[ -n "$version" ]] || kor_apt_die "Debian $kor_apt_suite has no package '$1'; see $kor_apt_log"
    printf '%s\n' "$version"
}

# The .deb name apt gives PACKAGE=VERSION (an epoch's colon becomes %3a).
kor_apt_deb_name() {
    local pkg="${1%%=*}" version="${1#*=}"
    printf '%s_%s_*.deb\n' "$pkg" "${version//:/%3a}"
}

# kor_apt_download DEST PACKAGE=VERSION...: fetches what DEST lacks and sets
# the array kor_apt_debs to the .deb files, in the order asked.
kor_apt_download() {
    local dest="$1"
    shift
    mkdir -p "$dest" || kor_apt_die "cannot create $dest"
    kor_apt_debs=()
    local wanted found
    for wanted in "$@"; do
        found=("$dest"/$(kor_apt_deb_name "$wanted"))
        if [[ ! -e "${found[0]}" ]]; then
            printf '=== apt-get download %s\n' "$wanted" >>"$kor_apt_log"
            if ! (cd "$dest" && apt-get -q "${kor_apt_opts[@]}" download "$wanted") \
                >>"$kor_apt_log" 2>&1; then
                # A stale index names files the archive no longer has.
                kor_apt_update
                (cd "$dest" && apt-get -q "${kor_apt_opts[@]}" download "$wanted") \
                    >>"$kor_apt_log" 2>&1 \
                    || kor_apt_die "failed to download '$wanted' (Debian $kor_apt_suite from $kor_apt_uri); see $kor_apt_log"
            fi
            found=("$dest"/$(kor_apt_deb_name "$wanted"))
            [[ -e "${found[0]}" ]] \
                || kor_apt_die "downloading '$wanted' gave no .deb file; see $kor_apt_log"
        fi
        kor_apt_debs+=("${found[0]}")
    done
}

# kor_apt_source DEST SOURCE=VERSION: the source package's files (.dsc and
# archives, signatures checked by apt) into DEST, unpacked by nobody.
kor_apt_source() {
    local dest="$1" wanted="$2"
    local pkg="${wanted%%=*}" version="${wanted#*=}"
    local dsc="$dest/${pkg}_${version#*:}.dsc"
    mkdir -p "$dest" || kor_apt_die "cannot create $dest"
    [[ -e "$dsc" ]] && return 0
    printf '=== apt-get source --download-only %s\n' "$wanted" >>"$kor_apt_log"
    (cd "$dest" && apt-get -q "${kor_apt_opts[@]}" source --download-only "$wanted") \
        >>"$kor_apt_log" 2>&1 \
        || kor_apt_die "failed to download the source of '$wanted' (Debian $kor_apt_suite from $kor_apt_uri); see $kor_apt_log"
    [[ -e "$dsc" ]] || kor_apt_die "downloading the source of '$wanted' gave no $dsc; see $kor_apt_log"
}
