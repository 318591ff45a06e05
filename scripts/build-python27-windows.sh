#!/usr/bin/env bash
# Builds CPython 2.7.18 for 64-bit Windows with the mingw-w64 cross compiler,
# from the source package of the same Debian release that gives the Linux
# build its runtime, and installs it under PREFIX:
#
#   PREFIX/python27.dll        the runtime (16-bit Unicode), stripped
#   PREFIX/python.exe          the console interpreter (Modules/python.c) and
#   PREFIX/pythonw.exe         the windowed one (PC/WinMain.c) of that runtime,
#                              which find their home (Lib\os.py) beside them
#   PREFIX/libpython27.dll.a   its import library
#   PREFIX/include/            Python.h and the Windows pyconfig.h
#   PREFIX/Lib/                the standard library (without its own tests)
#
# Usage: scripts/build-python27-windows.sh PREFIX
#   JOBS   parallel compilations (default: the number of processors)
#   CC     the cross C compiler (default x86_64-w64-mingw32-gcc-posix)
#
# The source package is fetched with the private apt configuration of
# scripts/debian-apt.sh, kept in PREFIX.work/, which also holds the unpacked
# sources and the objects.
set -euo pipefail

me="build-python27-windows"
# shellcheck source=scripts/build-prefix.sh
source "$(dirname "$0")/build-prefix.sh" "$@"
cc=${CC_WINDOWS:-x86_64-w64-mingw32-gcc-posix}
host_triplet=x86_64-w64-mingw32
windres=${WINDRES:-$host_triplet-windres}
strip=${STRIP:-$host_triplet-strip}

version=2.7.18
suite=bullseye
source_package=python2.7

# A change to this script rebuilds the runtime.
stamp_value=$(sha256sum "$0" | cut -d' ' -f1)
stamp="$prefix/.built-by"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_value" && -f "$prefix/python27.dll" ]]; then
    exit 0
fi

for tool in "$cc" "$windres" "$strip" apt-get tar; do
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
download="$work/download"
shopt -s nullglob
tarballs=("$download/${source_package}_${version}.orig.tar."*)
shopt -u nullglob
if [[ ${#tarballs[@]} -eq 0 ]]; then
    kor_apt_init "$work/apt" "$suite" deb-src
    # The source version is that of the binary package of the same name.
    kor_apt_source "$download" "$source_package=$(kor_apt_version "$source_package")"
    shopt -s nullglob
    tarballs=("$download/${source_package}_${version}.orig.tar."*)
    shopt -u nullglob
    [[ ${#tarballs[@]} -eq 1 ]] || die "the source package holds no ${version} tarball"
fi

# --- the sources, with the edits the mingw-w64 build needs ---------------
src="$work/Python-$version"
rm -rf "$src"
tar --no-same-owner -xf "${tarballs[0]}" -C "$work" || die "cannot unpack ${tarballs[0]}"
[[ -f "$src/PCbuild/pythoncore.vcxproj" ]] || die "$src/PCbuild/pythoncore.vcxproj missing"

# Each edit must change its file, so that a different source fails loudly
# instead of building something else.
edit() {
    local file="$src/$1" expression="$2" before
    before=$(sha256sum "$file")
    sed -i -e "$expression" "$file"
    [[ "$(sha256sum "$file")" != "$before" ]] || die "the edit of $1 no longer applies"
}

# 1. gcc gets what the MSVC section of pyconfig.h gives MSVC.
edit PC/pyconfig.h '/^#define COMPILER "\[gcc\]"$/a\
#ifdef _WIN64\
#define MS_WIN64\
#endif\
#define HAVE_UINTPTR_T 1\
#define HAVE_INTPTR_T 1\
#define HAVE_ROUND 1\
#define HAVE_SSIZE_T 1'
# 2. The Windows configuration of posixmodule.c applies to mingw-w64 too;
# only the descriptor validation of the MSVC 2005+ runtime (>= 1400) stays
# MSVC's, since it reads that runtime's private tables.
edit Modules/posixmodule.c '/^#.*_MSC_VER/{/>= *1400/!s/_MSC_VER/_WIN32/g}'
# 3. The resource header that the MSVC build generates.
field3=$(awk '/#define PY_MICRO_VERSION/{m=$3} /#define PY_RELEASE_SERIAL/{s=$3}
              END{print m*1000 + 15*10 + s}' "$src/Include/patchlevel.h")
cat >"$src/PC/pythonnt_rc.h" <<EOF
#define FIELD3 $field3
#define MS_DLL_ID "2.7"
#define PYTHON_DLL_NAME "python27.dll"
EOF
# 4., 5. The mingw-w64 headers are lower-case.
edit Modules/signalmodule.c 's/<Windows\.h>/<windows.h>/'
edit Modules/socketmodule.h 's/<MSTcpIP\.h>/<mstcpip.h>/'
# 6. dynload_win.c's own strcasecmp clashes with the runtime's declaration.
edit Python/dynload_win.c 's/\bstrcasecmp\b/dynload_strcasecmp/g'

# --- compile ---------------------------------------------------------------
sources=$(sed -n 's/.*<ClCompile Include="\.\.\\\([^"]*\)".*/\1/p' "$src/PCbuild/pythoncore.vcxproj" | tr '\\' '/')
count=$(printf '%s\n' "$sources" | grep -c .)
[[ $count -gt 150 ]] || die "only $count sources found in pythoncore.vcxproj"
obj="$work/obj"
rm -rf "$obj"
mkdir -p "$obj"
cflags=(-O2 -fwrapv -fno-strict-aliasing -DNDEBUG -DPy_BUILD_CORE -DPy_ENABLE_SHARED
        -DWIN32 -D_WIN64 -w
        -I"$src/Include" -I"$src/PC" -I"$src/Python" -I"$src/Modules/zlib")
export cc obj src
export CFLAGS_LIST="${cflags[*]}"
# shellcheck disable=SC2016
printf '%s\n' "$sources" | xargs -P "$jobs" -I{} bash -c '
    o="$obj/$(printf %s "{}" | tr / _).o"
    # shellcheck disable=SC2086
    "$cc" $CFLAGS_LIST -c "$src/{}" -o "$o" || { echo "failed: {}"; exit 255; }
' >>"$log" 2>&1 || die "compiling the runtime failed; see $log"

(cd "$src/PC" && "$windres" -I"$src/Include" -I"$src/PC" -i python_nt.rc -o "$obj/python_nt_rc.o") \
    >>"$log" 2>&1 || die "windres failed on PC/python_nt.rc; see $log"

# --- link and install ----------------------------------------------------------
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
"$cc" -shared -o "$out/python27.dll" "$obj"/*.o -Wl,--out-implib,"$out/libpython27.dll.a" \
    -static-libgcc -lws2_32 -ladvapi32 -lshell32 -luser32 >>"$log" 2>&1 ||
    die "linking python27.dll failed; see $log"
# The programs, as the Windows installer has them beside the runtime.
exe_flags=(-O2 -DNDEBUG -w -I"$src/Include" -I"$src/PC")
(cd "$src/PC" && "$windres" -i python_exe.rc -o "$obj/python_exe_rc.o") \
    >>"$log" 2>&1 || die "windres failed on PC/python_exe.rc; see $log"
"$cc" "${exe_flags[@]}" -o "$out/python.exe" "$src/Modules/python.c" "$obj/python_exe_rc.o" \
    "$out/libpython27.dll.a" -static-libgcc >>"$log" 2>&1 || die "linking python.exe failed; see $log"
"$cc" "${exe_flags[@]}" -mwindows -o "$out/pythonw.exe" "$src/PC/WinMain.c" "$obj/python_exe_rc.o" \
    "$out/libpython27.dll.a" -static-libgcc >>"$log" 2>&1 || die "linking pythonw.exe failed; see $log"
"$strip" "$out/python27.dll" "$out/python.exe" "$out/pythonw.exe"

rm -rf "$prefix"
mkdir -p "$prefix/include"
cp "$out/python27.dll" "$out/python.exe" "$out/pythonw.exe" "$out/libpython27.dll.a" "$prefix/"
cp "$src"/Include/*.h "$src/PC/pyconfig.h" "$prefix/include/"
# The standard library, less its own test suite and the Unix-only parts.
mkdir -p "$prefix/Lib"
tar -C "$src/Lib" --exclude=./test --exclude='./plat-*' --exclude='*/test' --exclude='*/tests' \
    --exclude='./lib-tk' --exclude='./idlelib' -cf - . | tar -C "$prefix/Lib" -xf -
printf '%s\n' "$stamp_value" >"$stamp"
printf '%s: CPython %s for Windows built into %s (%d sources)\n' "$me" "$version" "$prefix" "$count"
