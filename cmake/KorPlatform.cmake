# The one place where the build looks at the target platform: it picks the
# platform layer's side and says how a plug-in exports its entry point.
#
#   KOR_PLATFORM_SIDE       "windows" or "posix": the suffix of the platform
#                           layer's source files (critical_section_posix.cpp, ...)
#   KOR_PLATFORM_LIBRARIES  the system libraries the platform layer needs
#   KOR_PLATFORM_PTY_LIBRARIES  those of forkpty (POSIX only)
#   kor_plugin_exports(T)   lets the plug-in T export EntryPoint and nothing else
include_guard(GLOBAL)

if(WIN32)
  set(KOR_PLATFORM_SIDE windows)
  # Shared by the Windows files only: UTF-8 and UTF-16 at the system calls.
  set(KOR_PLATFORM_EXTRA_SOURCES text_windows.cpp)
  set(KOR_PLATFORM_EXTRA_HEADERS text_windows.h)
  set(KOR_PLATFORM_LIBRARIES user32)
  set(KOR_PLATFORM_PTY_LIBRARIES)
else()
  set(KOR_PLATFORM_SIDE posix)
  set(KOR_PLATFORM_EXTRA_SOURCES)
  set(KOR_PLATFORM_EXTRA_HEADERS)
  set(KOR_PLATFORM_LIBRARIES ${CMAKE_DL_LIBS})
  # forkpty, for the tests that run korhost in a pseudo-terminal.
  set(KOR_PLATFORM_PTY_LIBRARIES util)
endif()

set(KOR_EXPORTS_DIR "${PROJECT_SOURCE_DIR}/src/framework")

function(kor_plugin_exports target)
  if(WIN32)
    # The module definition file is the whole export table; the runtime
    # libraries linked in statically export nothing.
    target_sources(${target} PRIVATE "${KOR_EXPORTS_DIR}/exports.def")
    target_link_options(${target} PRIVATE "LINKER:--exclude-all-symbols" "LINKER:--no-undefined")
  else()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${KOR_EXPORTS_DIR}/exports.map"
      "LINKER:--exclude-libs,ALL"
      "LINKER:--no-undefined")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${KOR_EXPORTS_DIR}/exports.map")
  endif()
endfunction()
