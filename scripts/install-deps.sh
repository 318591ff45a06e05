#!/usr/bin/env bash
# Installs the Debian packages the build needs, when some are missing and we
# run as root. Never touches the machine's apt configuration.
#
#   scripts/install-deps.sh            the Linux build
#   scripts/install-deps.sh windows    also the Windows cross build and Wine
set -euo pipefail

packages=(build-essential cmake pkg-config clang libclang-rt-14-dev llvm
          clang-format   # scripts/check-format.sh, run by the suite
          libgtest-dev libgmock-dev libbenchmark-dev valgrind binutils dpkg-dev
          libmimalloc-dev   # the small-block pool's second anchor in bench_core
          debian-archive-keyring apt ca-certificates
          patchelf      # run paths of the fetched runtime's modules to their libraries
          libreadline8   # the fetched runtime's readline module, for korhost's console
          # the system libraries the fetched runtime's other extension modules load
          libbz2-1.0 libcrypt1 libdb5.3 libexpat1 libncursesw6
          libnsl2 libsqlite3-0 libtinfo6 libtirpc3 zlib1g)
case "${1:-}" in
    "") ;;
    # The cross compilers, the test framework's sources to build for Windows,
    # and Wine to run the result.
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                        binutils-mingw-w64-x86-64 googletest wine64
                        # what makes SQLite's one-file source and configures OpenSSL
                        tcl perl make
                        # clang for the Microsoft ABI: the standard library's
                        # and the C runtime's headers, and its linker
                        libc++-14-dev libc++abi-14-dev libwine-dev lld
                        # the boundary layer is written from its slot table
                        python3) ;;
    *) echo "usage: $0 [windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages (install them as root): ${missing[*]}" >&2
    exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
