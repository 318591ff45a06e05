#!/usr/bin/env bash
# Builds Google Benchmark for 64-bit Windows with the mingw-w64 cross
# compiler, from the Debian source package of the machine's own release (the
# release whose libbenchmark-dev the Linux build uses, so that both builds
# compile the benchmarks against the same version), and installs it under
# PREFIX:
#
#   PREFIX/lib/libbenchmark.a   the static library
#   PREFIX/include/benchmark/   its headers
#
# Usage: scripts/build-benchmark-windows.sh PREFIX
#   JOBS                parallel compilations (default: the number of processors)
#   KOR_BENCHMARK_SUITE the Debian release to take the source from
#                       (default: the machine's own, else bookworm)
#
# The source package is fetched with the private apt configuration of
# scripts/debian-apt.sh, kept in PREFIX.work/, which also holds the unpacked
# sources and the build tree. Nothing of the library's own tests is built.
set -euo pipefail

me="build-benchmark-windows"
# shellcheck source=scripts/build-prefix.sh
source "$(dirname "$0")/build-prefix.sh" "$@"
toolchain="$root/cmake/toolchain-mingw-w64.cmake"

suite=${KOR_BENCHMARK_SUITE:-}
if [[ -z "$suite" && -r /etc/os-release ]]; then
    suite=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
fi
suite=${suite:-bookworm}
source_package=benchmark
binary_package=libbenchmark-dev

# A change to this script, to the toolchain file or of the release rebuilds
# the library.
stamp_value="$suite $(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)"
stamp="$prefix/.built-by"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_value" && -f "$prefix/lib/libbenchmark.a" ]]; then
    exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix cmake apt-get tar patch; do
    command -v "$tool" >/dev/null 2>&1 ||
        die "required tool '$tool' not found (scripts/install-deps.sh windows installs the cross tools)"
done

mkdir -p "$work" || die "cannot create $work"
exec 9>"$work/lock"
flock 9
log="$work/build.log"
: >"$log"

# --- the source package --------------------------------------------------
kor_apt_me="$me"
kor_apt_die() { die "$@"; }
# shellcheck source=scripts/debian-apt.sh
source "$root/scripts/debian-apt.sh"
download="$work/download-$suite"
shopt -s nullglob
tarballs=("$download/${source_package}_"*.orig.tar.*)
shopt -u nullglob
if [[ ${#tarballs[@]} -eq 0 ]]; then
    kor_apt_init "$work/apt" "$suite" deb-src
    # The source version is that of the library's development package.
    kor_apt_source "$download" "$source_package=$(kor_apt_version "$binary_package")"
    shopt -s nullglob
    tarballs=("$download/${source_package}_"*.orig.tar.*)
    shopt -u nullglob
fi
[[ ${#tarballs[@]} -eq 1 ]] || die "expected one upstream tarball of $source_package in $download"
upstream_version=$(basename "${tarballs[0]}")
upstream_version=${upstream_version#"${source_package}_"}
upstream_version=${upstream_version%%.orig.tar.*}
shopt -s nullglob
debian_tarballs=("$download/${source_package}_"*.debian.tar.*)
shopt -u nullglob
[[ ${#debian_tarballs[@]} -eq 1 ]] || die "expected one Debian tarball of $source_package in $download"

# --- unpack, configure, build, copy -----------------------------------------
src="$work/src"
rm -rf "$src"
mkdir -p "$src"
tar --no-same-owner --strip-components=1 -xf "${tarballs[0]}" -C "$src" ||
    die "cannot unpack ${tarballs[0]}"
[[ -f "$src/CMakeLists.txt" && -f "$src/include/benchmark/benchmark.h" ]] ||
    die "${tarballs[0]} does not hold Google Benchmark's sources"
# Debian's own patches, in the order of their series, as the Linux library
# was built with them.
tar --no-same-owner -xf "${debian_tarballs[0]}" -C "$src" || die "cannot unpack ${debian_tarballs[0]}"
if [[ -f "$src/debian/patches/series" ]]; then
    while read -r patch_name _; do
        [[ -z "$patch_name" || "$patch_name" == \#* ]] && continue
        patch -d "$src" -p1 -s --no-backup-if-mismatch <"$src/debian/patches/$patch_name" >>"$log" 2>&1 ||
            die "Debian's patch $patch_name does not apply; see $log"
    done <"$src/debian/patches/series"
fi

build="$work/build"
rm -rf "$build"
# The version is given as Debian's build gives it (its sources carry no git
# tags). Cross-building, the library's feature checks only compile (nothing runs
# under Wine while configuring).
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DGIT_VERSION="$upstream_version" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DBENCHMARK_ENABLE_INSTALL=OFF -DBENCHMARK_INSTALL_DOCS=OFF \
    -DBENCHMARK_USE_BUNDLED_GTEST=OFF -DBENCHMARK_ENABLE_LIBPFM=OFF \
    >>"$log" 2>&1 || die "configuring Google Benchmark failed; see $log"
cmake --build "$build" -j "$jobs" --target benchmark >>"$log" 2>&1 ||
    die "building Google Benchmark failed; see $log"

[[ -f "$build/src/libbenchmark.a" ]] || die "the build left no src/libbenchmark.a; see $log"
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$build/src/libbenchmark.a" "$prefix/lib/"
cp -R "$src/include/benchmark" "$prefix/include/"
printf '%s\n' "$stamp_value" >"$stamp"
printf '%s: Google Benchmark %s (Debian %s) for Windows built into %s\n' "$me" \
    "$upstream_version" "$suite" "$prefix"
