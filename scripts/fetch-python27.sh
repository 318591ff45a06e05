#!/usr/bin/env bash
# Fetch CPython 2.7 (headers, shared library, standard library and the
# python2.7 interpreter of the same build) from Debian 11 (bullseye), unpack
# it under PREFIX and byte-compile its standard library with the fetched
# interpreter, without touching the machine's own apt configuration or dpkg
# database. The shared libraries of that release which its extension modules
# need and later Debian releases no longer have (libffi 7 for _ctypes,
# OpenSSL 1.1 for _ssl and _hashlib) are unpacked beside the runtime library. The archive is the one the machine's apt configuration names
# (KOR_DEBIAN_MIRROR names another; see scripts/debian-apt.sh).
#
# Usage: scripts/fetch-python27.sh PREFIX [PACKAGE...]
#
# Extra PACKAGEs (for example libpython2.7-testsuite) are fetched at the same
# version and unpacked into the same PREFIX.
#
# Result:
#   PREFIX/usr/include/python2.7/Python.h
#   PREFIX/usr/lib/x86_64-linux-gnu/libpython2.7.so
#   PREFIX/usr/lib/python2.7/...       the runtime's home is PREFIX/usr
#   PREFIX/usr/bin/python2.7           the interpreter (sys.executable)
#   PREFIX/usr/lib/x86_64-linux-gnu/libffi.so.7, libssl.so.1.1,
#       libcrypto.so.1.1               found through the run path that the
#                                      extension modules needing them and
#                                      the interpreter are given (below)
#   PREFIX/usr/lib/python2.7/dist-packages/{pip,setuptools,wheel}
#                                      pip 20.3.4 and its build tools
#   PREFIX/usr/share/python-wheels/    the wheels of pip's dependencies
#
# Private apt state and the downloaded packages live in PREFIX.work/.
set -euo pipefail

me="fetch-python27"
kor_apt_me="$me"

die() {
    printf '%s: error: %s\n' "$me" "$*" >&2
    exit 1
}

if [[ $# -lt 1 || -z "$1" ]]; then
    printf 'usage: %s PREFIX [PACKAGE...]\n' "$0" >&2
    exit 2
fi

prefix="$1"
shift
extra=("$@")
case "$prefix" in
    /*) ;;
    *) prefix="$PWD/$prefix" ;;
esac
prefix="${prefix%/}"
[[ -n "$prefix" ]] || die "PREFIX must not be the root directory"

lib_so="$prefix/usr/lib/x86_64-linux-gnu/libpython2.7.so"
header="$prefix/usr/include/python2.7/Python.h"
python="$prefix/usr/bin/python2.7"
stdlib="$prefix/usr/lib/python2.7"
work="$prefix.work"

# One stamp per package set, written last: an interrupted run never looks
# complete.
stamp_for() {
    printf '%s/done-%s\n' "$work" "$1"
}
base_stamp="$(stamp_for base)"
libs_stamp="$(stamp_for runtime-libs)"
pip_stamp="$(stamp_for pip)"

have_result() {
    [[ -e "$base_stamp" && -e "$libs_stamp" && -e "$lib_so" && -e "$header" && -x "$python" ]] || return 1
    [[ -e "$pip_stamp" ]] || return 1
    local pkg
    for pkg in "${extra[@]+"${extra[@]}"}"; do
        [[ -e "$(stamp_for "$pkg")" ]] || return 1
    done
}

if have_result; then
    exit 0
fi

if [[ "$(uname -m)" != "x86_64" ]]; then
    die "only x86-64 is supported (this machine is $(uname -m))"
fi

# shellcheck source=debian-apt.sh
. "$(dirname "${BASH_SOURCE[0]}")/debian-apt.sh"
kor_apt_die() { die "$@"; }

kor_apt_init "$work" bullseye
# The lock is held now; another run may have finished meanwhile.
if have_result; then
    exit 0
fi

# Every package at the version of the runtime library, so that the
# interpreter and the test suite are of the same build.
version="$(kor_apt_version libpython2.7-minimal)"

# Byte-compiles what PREFIX holds under DIR with the fetched interpreter.
# -E: neither PYTHONDONTWRITEBYTECODE nor any other PYTHON* variable of the
# caller may change what is written. Files that do not compile on purpose
# (the test suite's samples of bad syntax) are skipped by compileall with a
# message; the check afterwards looks at modules every start imports.
byte_compile() {
    printf '=== compileall %s\n' "$1" >>"$kor_apt_log"
    "$python" -E -m compileall -q "$1" >>"$kor_apt_log" 2>&1 || true
}

unpack() {
    local deb
    for deb in "$@"; do
        dpkg-deb -x "$deb" "$prefix" >>"$kor_apt_log" 2>&1 \
            || die "failed to unpack $(basename "$deb") into $prefix; see $kor_apt_log"
    done
}

mkdir -p "$prefix" 2>/dev/null || die "cannot create $prefix"

if [[ ! -e "$base_stamp" ]]; then
    # The libraries' step edits files the base step unpacks.
    rm -f "$libs_stamp"
    base=(libpython2.7-minimal libpython2.7-stdlib libpython2.7 libpython2.7-dev python2.7-minimal)
    kor_apt_download "$work/debs" "${base[@]/%/=$version}"
    unpack "${kor_apt_debs[@]}"
    [[ -e "$header" ]] || die "unpacked packages but $header is missing"
    [[ -e "$lib_so" ]] || die "unpacked packages but $lib_so is missing (or is a dangling link)"
    [[ -x "$python" ]] || die "unpacked packages but $python is missing"
    byte_compile "$stdlib"
    for module in os site codecs encodings/__init__ warnings; do
        [[ -e "$stdlib/$module.pyc" ]] \
            || die "byte-compiling the standard library left no $module.pyc; see $kor_apt_log"
    done
    touch "$base_stamp"
    printf '%s: CPython %s unpacked into %s (from %s bullseye)\n' \
        "$me" "$version" "$prefix" "$kor_apt_uri"
fi

# The extension modules' own libraries, each at the version the release
# offers, beside libpython2.7.so.1.0. The runtime loads a module by its full
# path, so the loader looks for what the module needs in the module's own
# run path (and the program's), never in that of the library that loaded it:
# each module that needs one of them, and the interpreter, gets a run path
# relative to itself to the folder of these libraries, which an installed
# prefix keeps at the same place (lib/x86_64-linux-gnu of the runtime's
# home). It is an old-style run path (DT_RPATH), which also serves what the
# libraries themselves load (libssl loads libcrypto).
if [[ ! -e "$libs_stamp" ]]; then
    command -v patchelf >/dev/null 2>&1 \
        || die "required tool 'patchelf' not found (scripts/install-deps.sh installs it)"
    libs=(libffi7 libssl1.1)
    sonames=(libffi.so.7 libssl.so.1.1 libcrypto.so.1.1)
    wanted=()
    for pkg in "${libs[@]}"; do
        wanted+=("$pkg=$(kor_apt_version "$pkg")")
    done
    kor_apt_download "$work/debs" "${wanted[@]}"
    unpack "${kor_apt_debs[@]}"
    libdir="$(dirname "$lib_so")"
    for soname in "${sonames[@]}"; do
        [[ -e "$libdir/$soname" ]] || die "unpacked ${libs[*]} but $libdir/$soname is missing"
    done
    patched=0
    for module in "$stdlib"/lib-dynload/*.so; do
        needed="$(patchelf --print-needed "$module")" || die "cannot read $module"
        for soname in "${sonames[@]}"; do
            if grep -qxF "$soname" <<<"$needed"; then
                # shellcheck disable=SC2016
                patchelf --force-rpath --set-rpath '$ORIGIN/../../x86_64-linux-gnu' "$module" \
                    >>"$kor_apt_log" 2>&1 || die "cannot set the run path of $module; see $kor_apt_log"
                patched=$((patched + 1))
                break
            fi
        done
    done
    [[ $patched -ge 3 ]] || die "only $patched extension modules need ${sonames[*]}; expected _ctypes, _ssl, _hashlib"
    # shellcheck disable=SC2016
    patchelf --force-rpath --set-rpath '$ORIGIN/../lib/x86_64-linux-gnu' "$python" \
        >>"$kor_apt_log" 2>&1 || die "cannot set the run path of $python; see $kor_apt_log"
    "$python" -E -c 'import ctypes, ssl, hashlib' >>"$kor_apt_log" 2>&1 \
        || die "the interpreter cannot import ctypes, ssl and hashlib; see $kor_apt_log"
    touch "$libs_stamp"
    printf '%s: %s unpacked into %s\n' "$me" "${wanted[*]}" "$prefix"
fi

for pkg in "${extra[@]+"${extra[@]}"}"; do
    [[ -e "$(stamp_for "$pkg")" ]] && continue
    kor_apt_download "$work/debs" "$pkg=$version"
    unpack "${kor_apt_debs[@]}"
    byte_compile "$stdlib"
    touch "$(stamp_for "$pkg")"
    printf '%s: %s %s unpacked into %s\n' "$me" "$pkg" "$version" "$prefix"
done

# pip, setuptools and wheel: Python 2.7's last pip (20.3.4), as Debian 11
# packages it for Python 2, a set of wheels (python-pip-whl). Debian's pip is
# debundled: it takes its own dependencies from the wheels in
# sys.prefix/share/python-wheels, where unpacking the package puts them.
# pip, setuptools and wheel themselves are unpacked into the runtime's
# dist-packages, which is what installing a pure wheel does; setuptools'
# pkg_resources, which Debian keeps out of its wheel, comes from the
# python-pkg-resources package of the same release. So
# `-m pip`, `import setuptools` and a build's `setup.py bdist_wheel` work
# from the runtime alone, without a network.
if [[ ! -e "$pip_stamp" ]]; then
    pip_version="$(kor_apt_version python-pip-whl)"
    [[ "$pip_version" == 20.3.4-* ]] \
        || die "Debian bullseye's python-pip-whl is $pip_version, not pip 20.3.4"
    kor_apt_download "$work/debs" "python-pip-whl=$pip_version" \
        "python-pkg-resources=$(kor_apt_version python-pkg-resources)"
    unpack "${kor_apt_debs[@]}"
    dist_packages="$stdlib/dist-packages"
    mkdir -p "$dist_packages"
    printf '=== unpack pip, setuptools, wheel into %s\n' "$dist_packages" >>"$kor_apt_log"
    "$python" -E -s - "$prefix/usr/share/python-wheels" "$dist_packages" >>"$kor_apt_log" 2>&1 <<'EOF' \
        || die "unpacking the wheels of pip, setuptools and wheel failed; see $kor_apt_log"
import glob, os, sys, zipfile
wheels, target = sys.argv[1:]
for name in ('pip', 'setuptools', 'wheel'):
    found = glob.glob(os.path.join(wheels, name + '-*-py2.py3-none-any.whl'))
    if len(found) != 1:
        sys.exit('%s: %d wheels of %s' % (wheels, len(found), name))
    zipfile.ZipFile(found[0]).extractall(target)
    print('%s -> %s' % (os.path.basename(found[0]), target))
EOF
    byte_compile "$dist_packages"
    for module in pip/__init__ setuptools/__init__ wheel/__init__ pkg_resources/__init__; do
        [[ -e "$dist_packages/$module.pyc" ]] \
            || die "installing pip left no $module.pyc; see $kor_apt_log"
    done
    touch "$pip_stamp"
    printf '%s: pip %s (python-pip-whl) unpacked into %s\n' "$me" "${pip_version%%-*}" "$prefix"
fi
