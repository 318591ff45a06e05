#!/usr/bin/env bash
# cmake/KorTestLinks.cmake on a project of its own: a program that links
# only layers passes; one that reaches the reference host or CPython,
# directly or through other targets, stops the configure with the chain
# that brought it in.
set -euo pipefail
source_dir="$1"
source "$(dirname "${BASH_SOURCE[0]}")/check_support.sh"
# Whether `text` holds `part`, with cmake's line wrapping undone.
holds() {
    local text
    text=$(tr -s '[:space:]' ' ' <<<"$1")
    if [[ "$text" == *"$2"* ]]; then echo yes; else echo no; fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.19)
project(test_links NONE)
include("$source_dir/cmake/KorTestLinks.cmake")
add_library(layer_low INTERFACE)
add_library(layer_high INTERFACE)
target_link_libraries(layer_high INTERFACE layer_low)
add_library(korhost_lib INTERFACE)
add_library(Kor::Python27 INTERFACE IMPORTED)
add_library(host_user INTERFACE)
target_link_libraries(host_user INTERFACE "\\\$<LINK_ONLY:korhost_lib>")
add_library(python_user INTERFACE)
target_link_libraries(python_user INTERFACE layer_low Kor::Python27)
add_library(python_file_user INTERFACE)
target_link_libraries(python_file_user INTERFACE /usr/lib/libpython2.7.so)
add_library(layered_user INTERFACE)
target_link_libraries(layered_user INTERFACE layer_high)
add_library(program INTERFACE)
target_link_libraries(program INTERFACE \${LINKS})
kor_check_test_links(program)
CMAKE

# Configures with the program linking `links`; prints the exit status, then
# what cmake wrote.
configure() {
    local status=0 out
    rm -rf "$work/build"
    out=$(cmake -S "$work/project" -B "$work/build" "-DLINKS=$1" 2>&1) || status=$?
    printf '%s\n%s' "$status" "$out"
}

out=$(configure "layer_high")
check "layers only: configured" "${out%%$'\n'*}" 0
out=$(configure "layer_high;layered_user")
check "layers through another target: configured" "${out%%$'\n'*}" 0

out=$(configure "layer_low;korhost_lib")
check "the host itself: refused" "${out%%$'\n'*}" 1
check "the host itself: named" "$(holds "$out" "must not link korhost_lib")" yes

out=$(configure "layered_user;host_user")
check "the host through a target: refused" "${out%%$'\n'*}" 1
check "the host through a target: the chain" "$(holds "$out" "program -> host_user -> korhost_lib")" yes

out=$(configure "python_user")
check "CPython's target: refused" "${out%%$'\n'*}" 1
check "CPython's target: named" "$(holds "$out" "program -> python_user -> Kor::Python27")" yes

out=$(configure "python_file_user")
check "CPython's library file: refused" "${out%%$'\n'*}" 1
check "CPython's library file: named" "$(holds "$out" "must not link /usr/lib/libpython2.7.so")" yes

checks_end
