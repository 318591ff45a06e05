# debian-archive.sh - a private apt configuration for one Debian release,
# with the archive taken from the machine's own apt configuration. Sourced by
# the scripts that fetch Debian packages into the build tree; the machine's
# apt state is never touched.
#
#   debian_archive_setup DIR SUITE TYPE   TYPE "deb" or "deb-src"; fetches the index
#   debian_archive_apt ARGS...            apt-get with that configuration

debian_archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
debian_archive_opts=()

# The first Debian archive the machine's apt sources name.
debian_archive_machine_uri() {
    local f
    shopt -s nullglob
    for f in /etc/apt/sources.list.d/*.sources; do
        awk 'tolower($1) == "uris:" && $2 ~ /debian\/?$/ { print $2; exit }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r "$f" ]] || continue
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) {
                 if ($i ~ /debian\/?$/) print $i; break } }' "$f"
    done
    shopt -u nullglob
}

debian_archive_setup() {
    local dir=$1 suite=$2 type=$3 uri
    uri=$(debian_archive_machine_uri | head -n 1)
    if [[ -z "$uri" ]]; then
        echo "the machine's apt configuration names no Debian archive" >&2
        return 1
    fi
    [[ -r "$debian_archive_keyring" ]] || {
        echo "$debian_archive_keyring missing (install debian-archive-keyring)" >&2
        return 1
    }
    rm -rf "$dir"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/empty.d"
    printf '%s [signed-by=%s] %s %s main\n' "$type" "$debian_archive_keyring" "${uri%/}" "$suite" \
        >"$dir/sources.list"
    debian_archive_opts=(
        -o "Dir::Etc::SourceList=$dir/sources.list"
        -o "Dir::Etc::SourceParts=$dir/empty.d"
        -o "Dir::Etc::Preferences=/dev/null"
        -o "Dir::Etc::PreferencesParts=$dir/empty.d"
        -o "Dir::State::Lists=$dir/lists"
        -o "Dir::Cache=$dir/cache"
        -o "Debug::NoLocking=1"
        -o "Acquire::Languages=none"
        -o "APT::Get::List-Cleanup=0"
    )
    # Root would hand downloads to the _apt user, who cannot write here.
    [[ $(id -u) -ne 0 ]] || debian_archive_opts+=(-o "APT::Sandbox::User=root")
    apt-get -q "${debian_archive_opts[@]}" -o "APT::Update::Error-Mode=any" update
}

debian_archive_apt() {
    apt-get -q "${debian_archive_opts[@]}" "$@"
}
