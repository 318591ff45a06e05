#!/usr/bin/env bash
# Installs the SDK from build tree BUILD into a temporary prefix, then moves
# the prefix elsewhere (the place it was installed to is gone), and works
# against the moved prefix alone: compiles every installed header on its
# own, checks pkg-config's flags, builds examples/minimal_host with
# find_package(kor) and runs it on its script and on a probe that checks
# where the runtime came from (its home, its library, its program). Any gap
# in what the SDK installs, or any path into the build tree or the first
# prefix that an installed file keeps, fails here.
#
#   scripts/check-sdk.sh BUILD
set -euo pipefail
build=${1:?usage: check-sdk.sh BUILD}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kor-sdk-XXXXXX")
trap 'rm -rf "$work"' EXIT
first="$work/first/prefix"
prefix="$work/moved/kor-sdk"

fail() {
    echo "check-sdk: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$first" > "$work/install.log"
for file in lib/libkorrt.a lib/kor/korpython.so lib/kor/pyscripts/korapp/appdata.py \
            lib/cmake/kor/korConfig.cmake lib/pkgconfig/kor.pc include/kor/korobject.h; do
    [[ -f "$first/$file" ]] || fail "$file was not installed"
done
# The runtime goes with the plug-in unless the build took the system's.
shipped=0
if [[ -d "$first/lib/kor/python2.7" ]]; then
    shipped=1
    for file in lib/kor/python2.7/lib/libpython2.7.so.1.0 lib/kor/python2.7/lib/python2.7/os.py \
                lib/kor/python2.7/bin/python2.7 lib/kor/python2.7/lib/x86_64-linux-gnu/libffi.so.7 \
                lib/kor/python2.7/lib/x86_64-linux-gnu/libssl.so.1.1 \
                lib/kor/python2.7/lib/x86_64-linux-gnu/libcrypto.so.1.1; do
        [[ -f "$first/$file" ]] || fail "$file was not installed"
    done
    [[ ! -e "$first/lib/kor/python2.7/lib/python2.7/test" ]] || fail "the runtime's test suite was installed"
fi
if command -v readelf > /dev/null; then
    runpath=$(readelf -d "$first/lib/kor/korpython.so" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [[ $shipped == 1 && "$runpath" != '$ORIGIN/python2.7/lib' ]]; then
        fail "the installed plug-in's run path is '$runpath', not '\$ORIGIN/python2.7/lib'"
    fi
    [[ "$runpath" != *"$build"* ]] || fail "the installed plug-in's run path names the build tree: $runpath"
fi

# Moved: nothing may reach the place it was installed to.
mkdir -p "$(dirname "$prefix")"
mv "$first" "$prefix"
rmdir "$work/first"
[[ ! -e "$first" ]] || fail "$first is still there"

# Each header alone: a header that needs one that is not installed (the
# plug-in's own, under src/) or that forgets an include fails to compile.
cxx=${CXX:-c++}
count=0
while IFS= read -r header; do
    relative=${header#"$prefix/include/"}
    if ! printf '#include "%s"\n' "$relative" |
        "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - 2> "$work/header.log"; then
        echo "check-sdk: $relative does not compile on its own against the installed SDK:" >&2
        cat "$work/header.log" >&2
        exit 1
    fi
    count=$((count + 1))
done < <(find "$prefix/include" -name '*.h' | sort)
echo "check-sdk: $count installed headers compile on their own"

# pkg-config gives the moved prefix's library and headers.
if command -v pkg-config > /dev/null; then
    pcprefix=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --variable=prefix kor)
    [[ -d "$pcprefix" && "$(cd "$pcprefix" && pwd -P)" == "$(cd "$prefix" && pwd -P)" ]] ||
        fail "pkg-config's prefix is '$pcprefix', not the moved $prefix"
    flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kor)
    [[ "$flags" == *"-I$pcprefix/include"* && "$flags" == *"-lkorrt"* ]] ||
        fail "pkg-config gives '$flags'"
fi

cmake -S "$root/examples/minimal_host" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/configure.log"
cmake --build "$work/host" > "$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
output=$(cd "$root/examples/minimal_host" && TMPDIR="$work" "$work/host/minimal_host" hello.py)
expected="Hello, world (2 + 40 = 42)"
[[ "$output" == "$expected" ]] || fail "minimal_host printed '$output', not '$expected'"
echo "check-sdk: minimal_host built from the moved SDK ran its script: $output"

# A host of the SDK alone offers "IScriptTransaction" and "IScriptProgress":
# the failed script's change is undone, the other's progress shown.
output=$(cd "$root/examples/minimal_host" && TMPDIR="$work" "$work/host/services_host" services_good.py services_bad.py)
expected=$'adding: 1/2\nadding: 2/2\nservices_good.py: ok, names: a b\nservices_bad.py: failed, names: a b'
[[ "$output" == "$expected" ]] || fail "services_host printed '$output', not '$expected'"
echo "check-sdk: services_host built from the moved SDK undid the failed script and showed the progress"

# Where the runtime came from: its home, its standard library, its shared
# library, its extension modules and its program must be the moved
# prefix's (a system runtime is the system's), and no file the process
# mapped lies in the build tree.
cat > "$work/probe.py" <<'PROBE'
import os, subprocess, sys
prefix = os.path.realpath(os.environ['KOR_SDK_PREFIX'])
build = os.path.realpath(os.environ['KOR_SDK_BUILD'])
shipped = os.environ['KOR_SDK_SHIPPED'] == '1'
home = os.path.join(prefix, 'lib', 'kor', 'python2.7')
def under(path, folder):
    path = os.path.realpath(path)
    return path == folder or path.startswith(folder + os.sep)
mapped = set(line.split(None, 5)[5].strip() for line in open('/proc/self/maps')
             if len(line.split(None, 5)) == 6 and line.split(None, 5)[5].startswith('/'))
assert not [m for m in mapped if under(m, build)], sorted(m for m in mapped if under(m, build))
assert under(os.__file__, home if shipped else sys.prefix), os.__file__
if shipped:
    assert under(sys.prefix, home), sys.prefix
    libraries = [m for m in mapped if os.path.basename(m).startswith('libpython2.7.so')]
    assert libraries and all(under(m, home) for m in libraries), libraries
    assert under(sys.executable, home), sys.executable
    child = subprocess.check_output([sys.executable, '-c', 'import os, sys; print os.__file__'])
    assert under(child.strip(), home), child
# Modules of the runtime's own shared libraries find its symbols, although
# the host loaded the plug-in with its symbols kept to itself.
import _csv, pyexpat
assert list(_csv.reader(['a,b'])) == [['a', 'b']]
assert under(pyexpat.__file__, home if shipped else sys.prefix), pyexpat.__file__
# The modules whose libraries the runtime brings along (libffi, OpenSSL)
# find them in the moved home, in the host and in its program's children.
import ctypes, ssl, hashlib, _hashlib
assert ctypes.c_int(42).value == 42
assert ssl.OPENSSL_VERSION.startswith('OpenSSL'), ssl.OPENSSL_VERSION
assert _hashlib.openssl_sha256('a').hexdigest() == hashlib.sha256('a').hexdigest()
if shipped:
    mapped = set(line.split(None, 5)[5].strip() for line in open('/proc/self/maps')
                 if len(line.split(None, 5)) == 6)
    for soname in ('libffi.so.7', 'libssl.so.1.1', 'libcrypto.so.1.1'):
        found = [m for m in mapped if os.path.basename(m).startswith(soname)]
        assert found and all(under(m, home) for m in found), (soname, found)
    subprocess.check_call([sys.executable, '-c', 'import ctypes, ssl, hashlib'])
print('runtime from %s' % (sys.prefix if not shipped else 'the moved prefix'))
PROBE
output=$(cd "$work" && TMPDIR="$work" KOR_SDK_PREFIX="$prefix" KOR_SDK_BUILD="$build" \
         KOR_SDK_SHIPPED="$shipped" "$work/host/minimal_host" "$work/probe.py") ||
    fail "the probe of the moved runtime failed: $output"
echo "check-sdk: $output"
