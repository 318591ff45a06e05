#!/usr/bin/env bash
# Fetch CPython 2.7 (headers, shared library and standard library) from the
# Debian bullseye archive and unpack it under PREFIX, without touching the
# machine's own apt configuration or dpkg database.
#
# Usage: scripts/fetch-python27.sh PREFIX
#
# Result:
#   PREFIX/usr/include/python2.7/Python.h
#   PREFIX/usr/lib/x86_64-linux-gnu/libpython2.7.so
#   PREFIX/usr/lib/python2.7/...            (set PYTHONHOME=PREFIX/usr at run time)
#
# Private apt state lives in PREFIX.work/ next to PREFIX.
set -euo pipefail

me="fetch-python27"

die() {
    printf '%s: error: %s\n' "$me" "$*" >&2
    exit 1
}

if [[ $# -ne 1 || -z "$1" ]]; then
    printf 'usage: %s PREFIX\n' "$0" >&2
    exit 2
fi

prefix="$1"
# Make PREFIX absolute (it need not exist yet).
case "$prefix" in
    /*) ;;
    *) prefix="$PWD/$prefix" ;;
esac
prefix="${prefix%/}"
[[ -n "$prefix" ]] || die "PREFIX must not be the root directory"

lib_so="$prefix/usr/lib/x86_64-linux-gnu/libpython2.7.so"
header="$prefix/usr/include/python2.7/Python.h"

have_result() {
    [[ -e "$lib_so" && -e "$header" ]]
}

# 1. Nothing to do if a previous run completed.
if have_result; then
    exit 0
fi

packages=(libpython2.7-minimal libpython2.7-stdlib libpython2.7 libpython2.7-dev)
suite="bullseye"
keyring="/usr/share/keyrings/debian-archive-keyring.gpg"
fallback_uri="http://deb.debian.org/debian"
archive_uri="http://archive.debian.org/debian"

if [[ "$(uname -m)" != "x86_64" ]]; then
    die "only x86-64 is supported (this machine is $(uname -m))"
fi
for tool in apt-get dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || die "required tool '$tool' not found"
done
[[ -r "$keyring" ]] || die "Debian archive keyring $keyring not found (install debian-archive-keyring)"

work="$prefix.work"
mkdir -p "$work" 2>/dev/null || die "cannot create work folder $work"

# Serialise concurrent runs on the same PREFIX.
if command -v flock >/dev/null 2>&1; then
    exec 9>"$work/lock"
    flock 9
    if have_result; then
        exit 0
    fi
fi

# 2. Find the Debian mirror the machine already uses.
release_suite_re='^(buster|bullseye|bookworm|trixie|forky|duke|sid|stable|oldstable|oldoldstable|testing|unstable)$'
if [[ -r /etc/os-release ]]; then
    codename="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")"
    if [[ -n "$codename" ]]; then
        release_suite_re="${release_suite_re%)\$}|${codename})\$"
    fi
fi

usable_uri() {
    case "$1" in
        http://* | https://* | ftp://* | file:/*) return 0 ;;
        *) return 1 ;;
    esac
}

# deb822 files: print the first URI of the first enabled "deb" stanza whose
# Suites include a plain release name.
uri_from_deb822() {
    local file="$1"
    awk -v re="$release_suite_re" '
        function flush() {
            if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*(no|false|0)[ \t]*$/ && uris != "") {
                n = split(suites, s, /[ \t]+/)
                for (i = 1; i <= n; i++) {
                    if (s[i] ~ re) {
                        split(uris, u, /[ \t]+/)
                        print u[1]
                        found = 1
                        exit
                    }
                }
            }
            types = ""; suites = ""; uris = ""; enabled = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        {
            line = $0
            key = tolower(line); sub(/:.*/, "", key)
            val = line; sub(/^[^:]*:[ \t]*/, "", val); sub(/[ \t]+$/, "", val)
            if (key == "types") types = val
            else if (key == "suites") suites = val
            else if (key == "uris") uris = val
            else if (key == "enabled") enabled = tolower(val)
        }
        END { if (!found) flush() }
    ' "$file" 2>/dev/null | head -n 1
}

# One-line format: "deb [opts] URI suite components..."
uri_from_list() {
    local file="$1"
    awk -v re="$release_suite_re" '
        /^[ \t]*deb[ \t]/ {
            line = $0
            sub(/^[ \t]*deb[ \t]+/, "", line)
            if (line ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", line)
            n = split(line, f, /[ \t]+/)
            if (n >= 2 && f[2] ~ re) { print f[1]; exit }
        }
    ' "$file" 2>/dev/null | head -n 1
}

machine_uri=""
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
    u="$(uri_from_deb822 "$f")"
    if [[ -n "$u" ]] && usable_uri "$u"; then
        machine_uri="$u"
        break
    fi
done
if [[ -z "$machine_uri" ]]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r "$f" ]] || continue
        u="$(uri_from_list "$f")"
        if [[ -n "$u" ]] && usable_uri "$u"; then
            machine_uri="$u"
            break
        fi
    done
fi
shopt -u nullglob

# Mirrors to try, in order: the machine's own, then deb.debian.org, then the
# long-term archive (where bullseye moves once it is no longer supported).
mirrors=()
for u in "${machine_uri%/}" "$fallback_uri" "$archive_uri"; do
    [[ -n "$u" ]] || continue
    dup=0
    for m in "${mirrors[@]+"${mirrors[@]}"}"; do
        [[ "$m" == "$u" ]] && dup=1
    done
    [[ $dup -eq 1 ]] || mirrors+=("$u")
done

# 3./4. Private apt configuration and state.
sources_file="$work/sources.list"
empty_dir="$work/empty.d"
state_dir="$work/state"
lists_dir="$state_dir/lists"
cache_dir="$work/cache"
debs_dir="$work/debs"
log="$work/apt.log"

rm -rf "$state_dir" "$cache_dir" "$empty_dir"
mkdir -p "$lists_dir/partial" "$cache_dir/archives/partial" "$empty_dir" "$debs_dir" \
    2>/dev/null || die "cannot create apt state folders under $work"
: >"$log"

apt_opts=(
    -o "Dir::Etc::SourceList=$sources_file"
    -o "Dir::Etc::SourceParts=$empty_dir"
    -o "Dir::Etc::Preferences=/dev/null"
    -o "Dir::Etc::PreferencesParts=$empty_dir"
    -o "Dir::State::Lists=$lists_dir"
    -o "Dir::Cache=$cache_dir"
    -o "Debug::NoLocking=1"
    -o "APT::Architecture=amd64"
    -o "APT::Architectures=amd64"
    -o "APT::Get::List-Cleanup=0"
    -o "Acquire::Languages=none"
)
if [[ "$(id -u)" -eq 0 ]]; then
    # Root would hand downloads to the _apt user, which cannot write our
    # private folders; keep everything as root instead.
    apt_opts+=(-o "APT::Sandbox::User=root")
fi

updated_from=""
for uri in "${mirrors[@]}"; do
    extra=()
    if [[ "$uri" == "$archive_uri" ]]; then
        extra=(-o "Acquire::Check-Valid-Until=false")
    fi
    printf 'deb [signed-by=%s] %s %s main\n' "$keyring" "$uri" "$suite" >"$sources_file"
    rm -rf "$lists_dir"
    mkdir -p "$lists_dir/partial"
    {
        printf '=== apt-get update (%s %s)\n' "$uri" "$suite"
    } >>"$log"
    if apt-get -qq "${apt_opts[@]}" "${extra[@]+"${extra[@]}"}" \
        -o "APT::Update::Error-Mode=any" update >>"$log" 2>&1; then
        # Make sure a package index actually arrived.
        if compgen -G "$lists_dir/*_dists_${suite}_main_binary-amd64_Packages*" >/dev/null; then
            updated_from="$uri"
            apt_opts+=("${extra[@]+"${extra[@]}"}")
            break
        fi
        printf '(no package index for %s main amd64 arrived)\n' "$suite" >>"$log"
    fi
done

if [[ -z "$updated_from" ]]; then
    die "apt-get update for Debian $suite failed (tried: ${mirrors[*]}); see $log"
fi

# Download one package at a time into the private folder.
rm -f "$debs_dir"/*.deb
debs=()
for pkg in "${packages[@]}"; do
    printf '=== apt-get download %s\n' "$pkg" >>"$log"
    if ! (cd "$debs_dir" && apt-get -q "${apt_opts[@]}" download "$pkg") >>"$log" 2>&1; then
        die "failed to download package '$pkg' (Debian $suite from $updated_from); see $log"
    fi
    found=("$debs_dir/${pkg}_"*.deb)
    if [[ ! -e "${found[0]}" ]]; then
        die "failed to download package '$pkg' (Debian $suite from $updated_from): no .deb file appeared; see $log"
    fi
    debs+=("${found[0]}")
done

# 5. Unpack. The -dev package (headers and libpython2.7.so) comes last, so an
# interrupted run never looks complete.
mkdir -p "$prefix" 2>/dev/null || die "cannot create $prefix"
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$prefix" >>"$log" 2>&1 \
        || die "failed to unpack $(basename "$deb") into $prefix; see $log"
done

# 7. Verify.
[[ -e "$header" ]] || die "unpacked packages but $header is missing"
[[ -e "$lib_so" ]] || die "unpacked packages but $lib_so is missing (or is a dangling link)"

printf '%s: CPython 2.7 unpacked into %s (from %s %s)\n' "$me" "$prefix" "$updated_from" "$suite"
