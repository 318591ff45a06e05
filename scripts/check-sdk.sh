#!/usr/bin/env bash
# Installs the SDK from build tree BUILD into a temporary prefix, compiles
# every installed header on its own against that prefix alone, then builds
# examples/minimal_host with find_package(kor) against the prefix, and runs
# it on its script. Any gap in what the SDK installs fails here.
#
#   scripts/check-sdk.sh BUILD
set -euo pipefail
build=${1:?usage: check-sdk.sh BUILD}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kor-sdk-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for file in lib/libkorrt.a lib/kor/korpython.so lib/kor/pyscripts/korapp/appdata.py \
            lib/cmake/kor/korConfig.cmake lib/pkgconfig/kor.pc include/kor/korobject.h; do
    [[ -f "$prefix/$file" ]] || { echo "check-sdk: $file was not installed" >&2; exit 1; }
done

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

# pkg-config gives the same library and headers.
if command -v pkg-config > /dev/null; then
    flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kor)
    [[ "$flags" == *"-I$prefix/include"* && "$flags" == *"-lkorrt"* ]] ||
        { echo "check-sdk: pkg-config gives '$flags'" >&2; exit 1; }
fi

cmake -S "$root/examples/minimal_host" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/configure.log"
cmake --build "$work/host" > "$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
output=$(cd "$root/examples/minimal_host" && TMPDIR="$work" "$work/host/minimal_host" hello.py)
expected="Hello, world (2 + 40 = 42)"
if [[ "$output" != "$expected" ]]; then
    echo "check-sdk: minimal_host printed '$output', not '$expected'" >&2
    exit 1
fi
echo "check-sdk: minimal_host built from the installed SDK ran its script: $output"
