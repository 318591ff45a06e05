# Compiling in the host compiler's ABI (Microsoft x64 C++) on a Debian build
# machine: clang's MSVC target, libc++'s headers for the standard library
# (there is no Microsoft one here) and Wine's msvcrt headers for the C
# runtime, with a small shim for the declarations those headers lack.
# Everything that compiles against include/kor as a Windows host's compiler
# does (the SDK header check, the vtable check, the MSVC-ABI test host)
# takes its compiler and flags from here, so they cannot drift apart.
#
#   KOR_MSVC_FOUND          TRUE when the compiler and both header trees exist
#   KOR_MSVC_CXX            clang++ (a build-machine program)
#   KOR_MSVC_TARGET         the target triple, x86_64-pc-windows-msvc
#   KOR_MSVC_SHIM_DIR       tests/abi/msvc-shim, the shim headers' folder
#   KOR_MSVC_SHIM_HEADER    the header forced in front of every unit
#   KOR_MSVC_CXX_FLAGS      the list of flags that select the ABI, the
#                           language and the header trees (no -I of our
#                           own, no warnings, no -c or -fsyntax-only)
#   KOR_MSVC_WARNING_FLAGS  the warnings our own code builds with, as errors
#   KOR_MSVC_LINKER         lld-link, when installed (package lld)
#   KOR_MSVC_DLLTOOL        llvm-dlltool, when installed (package llvm)
#
# The packages are clang, libc++-14-dev, libc++abi-14-dev, libwine-dev and
# lld (scripts/install-deps.sh windows).
include_guard(GLOBAL)

set(KOR_MSVC_TARGET x86_64-pc-windows-msvc)
set(KOR_MSVC_LIBCXX_INCLUDE "/usr/lib/llvm-14/include/c++/v1" CACHE PATH
  "libc++'s headers, the standard library of code compiled for the Microsoft ABI")
set(KOR_MSVC_WINE_INCLUDE "/usr/include/wine/wine" CACHE PATH
  "Wine's headers (msvcrt/ and windows/ below it)")
set(KOR_MSVC_SHIM_DIR "${CMAKE_CURRENT_LIST_DIR}/../tests/abi/msvc-shim")
get_filename_component(KOR_MSVC_SHIM_DIR "${KOR_MSVC_SHIM_DIR}" ABSOLUTE)
set(KOR_MSVC_SHIM_HEADER "${KOR_MSVC_SHIM_DIR}/kor_msvc_shim.h")

# Build-machine programs, also in a cross build (the toolchain file's root
# path names the target's files).
find_program(KOR_MSVC_CXX NAMES clang++-14 clang++ NO_CMAKE_FIND_ROOT_PATH)
find_program(KOR_MSVC_LINKER NAMES lld-link-14 lld-link NO_CMAKE_FIND_ROOT_PATH)
find_program(KOR_MSVC_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool NO_CMAKE_FIND_ROOT_PATH)

# No C++ standard library of the target's (libc++ has no runtime support
# to lean on here: _LIBCPP_NO_VCRUNTIME), no threads, the C runtime's and
# the system's headers from Wine.
set(KOR_MSVC_CXX_FLAGS
  --target=${KOR_MSVC_TARGET}
  -std=c++17
  -nostdinc++
  -nostdlibinc
  -isystem "${KOR_MSVC_LIBCXX_INCLUDE}"
  -isystem "${KOR_MSVC_WINE_INCLUDE}/msvcrt"
  -isystem "${KOR_MSVC_WINE_INCLUDE}/windows"
  -include "${KOR_MSVC_SHIM_HEADER}"
  -D_LIBCPP_NO_VCRUNTIME
  -D_LIBCPP_HAS_NO_THREADS)
set(KOR_MSVC_WARNING_FLAGS -Wall -Wextra -Werror)

if(KOR_MSVC_CXX AND EXISTS "${KOR_MSVC_LIBCXX_INCLUDE}/cmath"
   AND EXISTS "${KOR_MSVC_WINE_INCLUDE}/msvcrt/stdlib.h")
  set(KOR_MSVC_FOUND TRUE)
else()
  set(KOR_MSVC_FOUND FALSE)
endif()
