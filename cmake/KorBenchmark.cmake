# Provides the target benchmark::benchmark (Google Benchmark) for bench/.
#
# Natively the system's package (libbenchmark-dev) is found. For Windows the
# system has none for the cross compiler: scripts/build-benchmark-windows.sh
# builds the static library from Debian's source package into
# ${CMAKE_BINARY_DIR}/benchmark at configure time, once per build tree
# (again only when the script or the toolchain file changes).
include_guard(GLOBAL)

if(TARGET benchmark::benchmark)
  return()
endif()

if(NOT WIN32)
  find_package(benchmark REQUIRED)
  return()
endif()

set(_kor_bm_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-benchmark-windows.sh")
cmake_path(NORMAL_PATH _kor_bm_script)
set(_kor_bm_prefix "${CMAKE_BINARY_DIR}/benchmark")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kor_bm_script}")
message(STATUS "benchmark: building Google Benchmark for Windows (once per build tree)")
execute_process(
  COMMAND bash "${_kor_bm_script}" "${_kor_bm_prefix}"
  RESULT_VARIABLE _kor_bm_rc
  OUTPUT_VARIABLE _kor_bm_out
  ERROR_VARIABLE _kor_bm_err
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT _kor_bm_rc EQUAL 0)
  message(FATAL_ERROR "benchmark: building Google Benchmark for Windows failed (exit ${_kor_bm_rc}):\n${_kor_bm_err}")
endif()
if(_kor_bm_out)
  message(STATUS "${_kor_bm_out}")
endif()

add_library(benchmark::benchmark STATIC IMPORTED GLOBAL)
set_target_properties(benchmark::benchmark PROPERTIES
  IMPORTED_LOCATION "${_kor_bm_prefix}/lib/libbenchmark.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_kor_bm_prefix}/include"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_kor_bm_prefix}/include"
  # A static library: its headers must not ask for a DLL's imports.
  INTERFACE_COMPILE_DEFINITIONS BENCHMARK_STATIC_DEFINE
  # The library reads the processor's description from the registry.
  INTERFACE_LINK_LIBRARIES shlwapi)

unset(_kor_bm_script)
unset(_kor_bm_prefix)
unset(_kor_bm_rc)
unset(_kor_bm_out)
unset(_kor_bm_err)
