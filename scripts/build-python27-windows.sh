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
#   PREFIX/libpython27.delay.a its delay-load import library (the plug-in's)
#   PREFIX/include/            Python.h and the Windows pyconfig.h
#   PREFIX/Lib/                the standard library (without its own tests),
#                              pip, setuptools and wheel in Lib/site-packages
#   PREFIX/share/python-wheels the wheels of pip's own dependencies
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

# --- the source packages -------------------------------------------------
kor_apt_me="$me"
kor_apt_die() { die "$@"; }
# shellcheck source=scripts/debian-apt.sh
source "$root/scripts/debian-apt.sh"
download="$work/download"
mkdir -p "$download" || die "cannot create $download"
apt_ready=0
# orig_tarball PACKAGE: sets `tarball` to the upstream tarball of the source
# package PACKAGE of the release, fetched once into $download. The source
# version is that of the binary package of the same name.
orig_tarball() {
    local pkg=$1 found
    found=$(find "$download" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' 2>/dev/null | sort | head -n 1)
    if [[ -z "$found" ]]; then
        if [[ $apt_ready == 0 ]]; then
            kor_apt_init "$work/apt" "$suite" deb-src
            apt_ready=1
        fi
        kor_apt_source "$download" "$pkg=$(kor_apt_version "$pkg")"
        found=$(find "$download" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | sort | head -n 1)
        [[ -n "$found" ]] || die "the source package $pkg holds no upstream tarball"
    fi
    tarball=$found
}
orig_tarball "$source_package"
[[ "$tarball" == *"_${version}.orig.tar."* ]] || die "the source package holds no ${version} tarball: $tarball"
tarballs=("$tarball")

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
# 7., 8. The runtime is the host's own: the search path an installed
# Python 2.7 wrote into the registry (Software\Python\PythonCore\2.7\
# PythonPath, of the machine and of the user) and the modules registered
# there (...\Modules) are never read, whatever PYTHON* variables say.
edit PC/getpathp.c 's/^\( *\)\(machinepath\|userpath\) = getpythonregpath(HKEY_[A-Z_]*, skiphome);$/\1\2 = NULL;/'
edit Python/import.c 's/^\( *\)fp = PyWin_FindRegisteredModule(name, &fdp, buf, buflen);$/\1fp = NULL;/'
# 9. _ctypes is built with the libffi CPython bundles (the MSVC copy needs
# MASM): its ffi_call returns nothing, where the MSVC copy's returns the
# difference of the stack, which then stays 0.
edit Modules/_ctypes/callproc.c 's/^        delta =$/        delta = 0;/'
# 10. A DLL lies above 2 GB: the closure trampoline loads its handler's
# address with a 64-bit immediate.
edit Modules/_ctypes/libffi/src/x86/win64.S \
    's/^\tmov\t\$SYMBOL_NAME(ffi_closure_win64_inner), %rax/\tmovabs\t$SYMBOL_NAME(ffi_closure_win64_inner), %rax/'
# 11. The certificate stores of Windows (enum_certificates, enum_crls, which
# ssl.py imports on Windows) are read with the system's calls, which
# mingw-w64 has as well.
edit Modules/_ssl.c 's/^#ifdef _MSC_VER$/#ifdef _WIN32/'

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
# The delay-load import library the plug-in links: the plug-in binds the
# runtime itself, by full path, before its first call (the loader would take
# any python27.dll on the search path). Its exports are those of the import
# library, the data among them marked as such (an import library holds a
# code thunk only for a function).
"$host_triplet-nm" "$out/libpython27.dll.a" 2>>"$log" | awk '
    $2 == "I" { name = $3; sub(/^__imp_/, "", name); imported[name] = 1 }
    $2 == "T" { code[$3] = 1 }
    END {
        print "LIBRARY python27.dll"
        print "EXPORTS"
        for (name in imported) print name (name in code ? "" : " DATA")
    }' >"$out/python27.def" || die "listing the exports of python27.dll failed; see $log"
grep -q '^Py_Initialize$' "$out/python27.def" && grep -q '^_Py_NoneStruct DATA$' "$out/python27.def" ||
    die "the exports listed for python27.dll lack Py_Initialize or _Py_NoneStruct; see $out/python27.def"
"$host_triplet-dlltool" --input-def "$out/python27.def" --dllname python27.dll \
    --output-delaylib "$out/libpython27.delay.a" >>"$log" 2>&1 ||
    die "making the delay-load library of python27.dll failed; see $log"
# The programs, as the Windows installer has them beside the runtime.
exe_flags=(-O2 -DNDEBUG -w -I"$src/Include" -I"$src/PC")
(cd "$src/PC" && "$windres" -i python_exe.rc -o "$obj/python_exe_rc.o") \
    >>"$log" 2>&1 || die "windres failed on PC/python_exe.rc; see $log"
"$cc" "${exe_flags[@]}" -o "$out/python.exe" "$src/Modules/python.c" "$obj/python_exe_rc.o" \
    "$out/libpython27.dll.a" -static-libgcc >>"$log" 2>&1 || die "linking python.exe failed; see $log"
"$cc" "${exe_flags[@]}" -mwindows -o "$out/pythonw.exe" "$src/PC/WinMain.c" "$obj/python_exe_rc.o" \
    "$out/libpython27.dll.a" -static-libgcc >>"$log" 2>&1 || die "linking pythonw.exe failed; see $log"
"$strip" "$out/python27.dll" "$out/python.exe" "$out/pythonw.exe"

# --- the libraries of the modules, from the same release's sources ---------
# Each is built once into the work folder and kept while its recipe (the
# tarball, the commands' settings and the compiler) stays the same: the
# stamp beside it holds them.
built_as() {
    local dir=$1 recipe=$2
    [[ -f "$dir/.recipe" && "$(cat "$dir/.recipe")" == "$recipe" ]]
}
compiler_id=$("$cc" --version | head -n 1)

# bzip2: its sources go into bz2.pyd.
orig_tarball bzip2
bzip2="$work/bzip2"
rm -rf "$bzip2"
mkdir -p "$bzip2"
tar --no-same-owner -xf "$tarball" -C "$bzip2" --strip-components=1 || die "cannot unpack $tarball"
[[ -f "$bzip2/bzlib.h" ]] || die "no bzlib.h in $tarball"

# SQLite: the source tree makes its one-file form (sqlite3.c) with the
# machine's own compiler and tclsh; that file, compiled once (the longest
# compilation of all), goes into _sqlite3.pyd.
orig_tarball sqlite3
sqlite="$work/sqlite"
sqlite_flags=(-O2 -DNDEBUG -w -DSQLITE_THREADSAFE=1)
sqlite_recipe="$(basename "$tarball") make sqlite3.c; ${sqlite_flags[*]} $compiler_id"
if ! built_as "$sqlite" "$sqlite_recipe" || [[ ! -f "$sqlite/sqlite3.o" ]]; then
    command -v tclsh >/dev/null 2>&1 || die "required tool 'tclsh' not found (scripts/install-deps.sh windows installs it)"
    rm -rf "$sqlite"
    mkdir -p "$sqlite/src"
    tar --no-same-owner -xf "$tarball" -C "$sqlite/src" --strip-components=1 || die "cannot unpack $tarball"
    (cd "$sqlite/src" && ./configure --disable-tcl && make -j "$jobs" sqlite3.c) >>"$log" 2>&1 ||
        die "making sqlite3.c failed; see $log"
    cp "$sqlite/src/sqlite3.c" "$sqlite/src/sqlite3.h" "$sqlite/"
    rm -rf "$sqlite/src"
    "$cc" "${sqlite_flags[@]}" -c "$sqlite/sqlite3.c" -o "$sqlite/sqlite3.o" >>"$log" 2>&1 ||
        die "compiling sqlite3.c failed; see $log"
    printf '%s\n' "$sqlite_recipe" >"$sqlite/.recipe"
fi

# OpenSSL 1.1.1, cross-built as static libraries, which _ssl.pyd and
# _hashlib.pyd each take in whole, as python.org's build does.
orig_tarball openssl
openssl="$work/openssl"
openssl_settings=(mingw64 no-shared no-tests "CC=$cc" "AR=$host_triplet-ar" "RANLIB=$host_triplet-ranlib"
                  "RC=$windres")
openssl_recipe="$(basename "$tarball") ${openssl_settings[*]} $compiler_id"
if ! built_as "$openssl" "$openssl_recipe" || [[ ! -f "$openssl/lib/libssl.a" ]]; then
    rm -rf "$openssl"
    mkdir -p "$openssl/src" "$openssl/lib"
    tar --no-same-owner -xf "$tarball" -C "$openssl/src" --strip-components=1 || die "cannot unpack $tarball"
    (cd "$openssl/src" && perl Configure "${openssl_settings[@]}" && make -j "$jobs" build_libs) \
        >>"$log" 2>&1 || die "building OpenSSL failed; see $log"
    cp "$openssl/src/libssl.a" "$openssl/src/libcrypto.a" "$openssl/lib/"
    cp -r "$openssl/src/include" "$openssl/include"
    rm -rf "$openssl/src"
    printf '%s\n' "$openssl_recipe" >"$openssl/.recipe"
fi

# --- the extension modules ---------------------------------------------------
# What python.org's Windows installer has in DLLs, from the same sources and
# with the settings of their PCbuild projects, each a .pyd that imports
# python27.dll. One row a module: name | sources (or objects built above) |
# compiler flags | libraries.
expat=(Modules/expat/xmlparse.c Modules/expat/xmlrole.c Modules/expat/xmltok.c)
expat_flags="-DXML_STATIC -I$src/Modules/expat"
# libffi's own configure, for its headers and configuration.
ffi="$work/libffi"
rm -rf "$ffi"
mkdir -p "$ffi"
(cd "$ffi" && "$src/Modules/_ctypes/libffi/configure" --host="$host_triplet" CC="$cc" \
    --disable-shared --enable-static) >>"$log" 2>&1 || die "configuring libffi failed; see $log"
[[ -f "$ffi/include/ffi.h" && -f "$ffi/fficonfig.h" ]] || die "libffi's configure made no ffi.h"
ffi_sources=(Modules/_ctypes/libffi/src/prep_cif.c  # its types are cfield.c's
             Modules/_ctypes/libffi/src/x86/ffi.c Modules/_ctypes/libffi/src/x86/win64.S)
ctypes_sources=(Modules/_ctypes/_ctypes.c Modules/_ctypes/callbacks.c Modules/_ctypes/callproc.c
                Modules/_ctypes/cfield.c Modules/_ctypes/malloc_closure.c Modules/_ctypes/stgdict.c)
# The bundled libffi returns small structures in registers itself; the
# MSVC copy leaves that to _ctypes, which must not do it here.
ffi_flags="-I$ffi/include -I$ffi -I$src/Modules/_ctypes/libffi/src/x86"
ffi_flags+=" -Dcan_return_struct_as_int(size)=0 -Dcan_return_struct_as_sint64(size)=0"
modules=(
    "_ctypes|${ctypes_sources[*]} ${ffi_sources[*]}|$ffi_flags|-lole32 -loleaut32 -luuid"
    "_socket|Modules/socketmodule.c||-lws2_32"
    "select|Modules/selectmodule.c||-lws2_32"
    "unicodedata|Modules/unicodedata.c||"
    "pyexpat|Modules/pyexpat.c ${expat[*]}|-DPYEXPAT_EXPORTS $expat_flags|"
    "_elementtree|Modules/_elementtree.c ${expat[*]}|-DUSE_PYEXPAT_CAPI $expat_flags|"
    "_multiprocessing|Modules/_multiprocessing/multiprocessing.c Modules/_multiprocessing/pipe_connection.c Modules/_multiprocessing/semaphore.c Modules/_multiprocessing/socket_connection.c Modules/_multiprocessing/win32_functions.c||-lws2_32"
    "_ctypes_test|Modules/_ctypes/_ctypes_test.c||-loleaut32"
    "_testcapi|Modules/_testcapimodule.c||"
    "winsound|PC/winsound.c||-lwinmm"
    "_msi|PC/_msi.c||-lcabinet -lmsi -lrpcrt4"
    "bz2|Modules/bz2module.c $bzip2/blocksort.c $bzip2/bzlib.c $bzip2/compress.c $bzip2/crctable.c $bzip2/decompress.c $bzip2/huffman.c $bzip2/randtable.c|-I$bzip2|"
    "_sqlite3|$(printf 'Modules/_sqlite/%s.c ' cache connection cursor microprotocols module prepare_protocol row statement util)$sqlite/sqlite3.o|-DMODULE_NAME=\"sqlite3\" -I$sqlite|"
    "_ssl|Modules/_ssl.c|-I$openssl/include|$openssl/lib/libssl.a $openssl/lib/libcrypto.a -lws2_32 -lcrypt32 -lgdi32 -luser32 -ladvapi32"
    "_hashlib|Modules/_hashopenssl.c|-I$openssl/include|$openssl/lib/libcrypto.a -lws2_32 -lcrypt32 -lgdi32 -luser32 -ladvapi32"
)
module_flags=(-O2 -fwrapv -fno-strict-aliasing -DNDEBUG -DWIN32 -D_WIN64 -w -I"$src/Include" -I"$src/PC")
mobj="$work/modules"
rm -rf "$mobj"
mkdir -p "$mobj" "$out/DLLs"
# Every source of every module, compiled in parallel: one line a job,
# "module<TAB>source<TAB>flags".
for row in "${modules[@]}"; do
    IFS='|' read -r name files flags _ <<<"$row"
    for file in $files; do
        printf '%s\t%s\t%s\n' "$name" "$file" "$flags"
    done
done >"$mobj/jobs"
export MODULE_FLAGS="${module_flags[*]}" mobj
# shellcheck disable=SC2016
tr '\n' '\0' <"$mobj/jobs" | xargs -0 -n 1 -P "$jobs" bash -c '
    IFS=$'"'"'\t'"'"' read -r name file flags <<<"$1"
    mkdir -p "$mobj/$name"
    # shellcheck disable=SC2086
    case $file in
        *.o) exec cp "$file" "$mobj/$name/" ;;
        /*) path=$file ;;
        *) path=$src/$file ;;
    esac
    "$cc" $MODULE_FLAGS $flags -c "$path" -o "$mobj/$name/$(basename "$file").o" ||
        { echo "failed: $name: $file"; exit 255; }
' _ >>"$log" 2>&1 || die "compiling the extension modules failed; see $log"
for row in "${modules[@]}"; do
    IFS='|' read -r name _ _ libs <<<"$row"
    # shellcheck disable=SC2086
    "$cc" -shared -o "$out/DLLs/$name.pyd" "$mobj/$name"/*.o "$out/libpython27.dll.a" \
        -static-libgcc $libs >>"$log" 2>&1 || die "linking $name.pyd failed; see $log"
done
"$strip" "$out/DLLs"/*.pyd

rm -rf "$prefix"
mkdir -p "$prefix/include"
cp "$out/python27.dll" "$out/python.exe" "$out/pythonw.exe" "$out/libpython27.dll.a" "$out/libpython27.delay.a" "$prefix/"
cp -r "$out/DLLs" "$prefix/"
cp "$src"/Include/*.h "$src/PC/pyconfig.h" "$prefix/include/"
# The standard library, less its own test suite and the Unix-only parts.
mkdir -p "$prefix/Lib"
tar -C "$src/Lib" --exclude=./test --exclude='./plat-*' --exclude='*/test' --exclude='*/tests' \
    --exclude='./lib-tk' --exclude='./idlelib' -cf - . | tar -C "$prefix/Lib" -xf -
# pip, setuptools and wheel as the Linux runtime has them (Debian 11's
# python-pip-whl and python-pkg-resources): pure Python, unpacked into the
# runtime's site-packages, and the wheels of pip's own dependencies in
# sys.prefix/share/python-wheels, where Debian's debundled pip takes them.
pip_debs="$download/pip"
if ! compgen -G "$pip_debs/python-pip-whl_*.deb" >/dev/null || ! compgen -G "$pip_debs/python-pkg-resources_*.deb" >/dev/null; then
    if [[ $apt_ready == 0 ]]; then
        kor_apt_init "$work/apt" "$suite" deb-src
        apt_ready=1
    fi
    pip_version="$(kor_apt_version python-pip-whl)"
    [[ "$pip_version" == 20.3.4-* ]] || die "Debian $suite's python-pip-whl is $pip_version, not pip 20.3.4"
    kor_apt_download "$pip_debs" "python-pip-whl=$pip_version" \
        "python-pkg-resources=$(kor_apt_version python-pkg-resources)"
fi
pip_root="$work/pip-root"
rm -rf "$pip_root"
for deb in "$pip_debs"/python-pip-whl_*.deb "$pip_debs"/python-pkg-resources_*.deb; do
    dpkg-deb -x "$deb" "$pip_root" || die "cannot unpack $deb"
done
site_packages="$prefix/Lib/site-packages"
for name in pip setuptools wheel; do
    wheel=$(find "$pip_root/usr/share/python-wheels" -name "$name-*-py2.py3-none-any.whl" | head -n 1)
    [[ -n "$wheel" ]] || die "python-pip-whl holds no wheel of $name"
    python3 -m zipfile -e "$wheel" "$site_packages" || die "cannot unpack $wheel"
done
# setuptools patches distutils' MSVC 9 module when it imports, and takes
# the module's refusal of a runtime not built by MSVC 9 (this one is gcc's)
# for a failure, where it takes a missing module for "nothing to patch".
monkey="$site_packages/setuptools/monkey.py"
before=$(sha256sum "$monkey")
sed -i "165,166s/^    except ImportError:$/    except (ImportError, distutils.errors.DistutilsPlatformError):/" "$monkey"
sed -i "s/^import distutils.filelist$/import distutils.filelist\nimport distutils.errors/" "$monkey"
[[ "$(sha256sum "$monkey")" != "$before" ]] && grep -q 'DistutilsPlatformError)' "$monkey" &&
    grep -q '^import distutils.errors$' "$monkey" || die "the edit of setuptools/monkey.py no longer applies"
# Debian's setuptools takes two options of the install command that only
# Debian's distutils has (--install-layout, and whether --prefix was given);
# with upstream distutils, as here, they keep their defaults.
debian_options=("$site_packages/setuptools/command/install_egg_info.py" "$site_packages/setuptools/command/install_lib.py")
sed -E -i "s/^( *)(self\.set_undefined_options\('install',\('(install_layout|prefix_option)','\3'\)\))$/\1if hasattr(self.get_finalized_command('install'), '\3'):\n\1    \2/" \
    "${debian_options[@]}"
[[ $(cat "${debian_options[@]}" | grep -c "^ *if hasattr(self.get_finalized_command('install'), '") == 3 ]] ||
    die "the edit of setuptools' install_egg_info.py and install_lib.py no longer applies"
cp -r "$pip_root/usr/lib/python2.7/dist-packages/pkg_resources" "$site_packages/" ||
    die "python-pkg-resources holds no pkg_resources"
mkdir -p "$prefix/share"
cp -r "$pip_root/usr/share/python-wheels" "$prefix/share/"
[[ -f "$site_packages/pip/__init__.py" && -f "$site_packages/pkg_resources/__init__.py" ]] ||
    die "installing pip into $site_packages left no pip or pkg_resources"
printf '%s\n' "$stamp_value" >"$stamp"
printf '%s: CPython %s for Windows built into %s (%d sources)\n' "$me" "$version" "$prefix" "$count"
