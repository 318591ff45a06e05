# Provides the INTERFACE imported target Kor::Python27 (CPython 2.7 headers and
# shared library for embedding).
#
# Usage:
#   include(${CMAKE_SOURCE_DIR}/cmake/KorPython27.cmake)
#   target_link_libraries(mytarget PRIVATE Kor::Python27)
#   target_compile_definitions(mytarget PRIVATE
#       KOR_DEFAULT_PYTHONHOME="${KOR_PYTHONHOME}")
#
# Lookup order:
#   1. The system's python-2.7 via pkg-config (unless KOR_PYTHON27_USE_SYSTEM
#      is OFF).
#   2. Otherwise scripts/fetch-python27.sh unpacks Debian bullseye's
#      libpython2.7 packages and the python2.7 interpreter of the same build
#      into KOR_PYTHON27_PREFIX at configure time.
#
# Variables set after inclusion:
#   KOR_PYTHONHOME          The runtime's home (its prefix) at run time.
#   KOR_PYTHON_PROGRAM      The python2.7 interpreter of the same build: the
#                           embedded runtime's program name, sys.executable.
#   KOR_PYTHON27_FROM_SYSTEM  TRUE if pkg-config's python-2.7 was used.
#   KOR_PYTHON27_LIBDIR     Directory holding libpython2.7.so (fetched case,
#                           or pkg-config's libdir).
#   KOR_PYTHON_LANDMARK     A file of the standard library, relative to a home:
#                           a folder holding it is a home of this runtime.
#   KOR_BUNDLED_PYTHONHOME  Where `make install` puts the runtime, relative to
#                           the installed plug-in's folder.
#   KOR_BUNDLED_PYTHON_PROGRAM  The python2.7 program inside an installed home
#                           ("" when none is installed): bin/python2.7, or
#                           python.exe on Windows.
#   KOR_PYTHON27_PROGRAMS   The programs to install into the home: the
#                           interpreter (and on Windows pythonw.exe).
#   KOR_PYTHON27_SHIPPED    TRUE when `make install` installs the runtime with
#                           the plug-in (the fetched and the Windows runtime).
#   KOR_PYTHON27_SHARED_LIBRARY  The runtime's shared library, to install.
#   KOR_PYTHON27_STDLIB     The runtime's standard library folder, to install.
#   KOR_PYTHON27_DLLS       Windows: the folder of the runtime's extension
#                           modules (DLLs\*.pyd), to install beside Lib.
#   KOR_PYTHON27_MODULE_LIBS  The shared libraries fetched for the runtime's
#                           extension modules (one file per soname), to
#                           install into lib/x86_64-linux-gnu of the home,
#                           where the modules' run path finds them.
#   KOR_OWN_RUNTIME_LIBRARY The runtime library's file name where the plug-in
#                           must be bound to the one beside itself (Windows:
#                           python27.dll), else "".
#   KOR_PYTHON27_PIP        TRUE when the runtime carries pip, setuptools and
#                           wheel (the fetched one).
#
# Cache options:
#   KOR_PYTHON27_USE_SYSTEM  Try pkg-config first (default ON).
#   KOR_PYTHON27_PREFIX      Where to unpack the fetched copy
#                            (default ${CMAKE_BINARY_DIR}/python27).

include_guard(GLOBAL)

if(TARGET Kor::Python27)
  return()
endif()

set(_kor_py27_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-python27.sh")
cmake_path(NORMAL_PATH _kor_py27_script)

option(KOR_PYTHON27_USE_SYSTEM "Use the system's python-2.7 (pkg-config) if available" ON)
set(KOR_PYTHON27_PREFIX "${CMAKE_BINARY_DIR}/python27" CACHE PATH
    "Where scripts/fetch-python27.sh unpacks CPython 2.7 when the system has none")

add_library(Kor::Python27 INTERFACE IMPORTED GLOBAL)

# C++17 removed the 'register' storage class, which the 2.7 headers still use.
target_compile_options(Kor::Python27 INTERFACE
  "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>,$<CXX_COMPILER_ID:AppleClang>>>:-Wno-register>")

set(KOR_PYTHON27_FROM_SYSTEM FALSE)
set(KOR_PYTHON27_SHIPPED FALSE)
set(KOR_PYTHON27_MODULE_LIBS)
set(KOR_PYTHON27_PROGRAMS)
set(KOR_PYTHON27_PIP FALSE)
set(KOR_OWN_RUNTIME_LIBRARY "")
set(KOR_PYTHON_LANDMARK "lib/python2.7/os.py")
set(KOR_BUNDLED_PYTHONHOME "python2.7")
set(KOR_BUNDLED_PYTHON_PROGRAM "bin/python2.7")
set(_kor_py27_program_file "bin/python2.7")
if(WIN32)
  # The Windows runtime is built from source into the build tree; the
  # programs find python27.dll beside them.
  set(_kor_py27_win_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/build-python27-windows.sh")
  cmake_path(NORMAL_PATH _kor_py27_win_script)
  set(_kor_py27_prefix "${CMAKE_BINARY_DIR}/python27")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kor_py27_win_script}")
  message(STATUS "Kor::Python27: building CPython 2.7 for Windows (once per build tree)")
  execute_process(
    COMMAND bash "${_kor_py27_win_script}" "${_kor_py27_prefix}"
    RESULT_VARIABLE _kor_py27_rc
    OUTPUT_VARIABLE _kor_py27_out
    ERROR_VARIABLE _kor_py27_err
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT _kor_py27_rc EQUAL 0)
    message(FATAL_ERROR "Kor::Python27: building CPython for Windows failed (exit ${_kor_py27_rc}):\n${_kor_py27_err}")
  endif()
  if(_kor_py27_out)
    message(STATUS "${_kor_py27_out}")
  endif()
  target_include_directories(Kor::Python27 SYSTEM INTERFACE "${_kor_py27_prefix}/include")
  # A target with the property KOR_PYTHON27_DELAYED (the plug-in) imports
  # the runtime on first use and binds it itself, by full path; the others
  # are bound to it by the loader.
  target_link_libraries(Kor::Python27 INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:KOR_PYTHON27_DELAYED>>,${_kor_py27_prefix}/libpython27.delay.a,${_kor_py27_prefix}/libpython27.dll.a>")
  file(COPY "${_kor_py27_prefix}/python27.dll" DESTINATION "${KOR_BIN_DIR}")
  set(KOR_PYTHON27_LIBDIR "${_kor_py27_prefix}")
  # Under Wine the drive Z: is the Unix root.
  set(_kor_py27_home "Z:${_kor_py27_prefix}")
  # Installed, the runtime's Lib folder and python27.dll lie beside the
  # plug-in, as a host's program folder holds them.
  set(KOR_PYTHON_LANDMARK "Lib/os.py")
  set(KOR_BUNDLED_PYTHONHOME ".")
  # python.exe and pythonw.exe of the same build lie beside the runtime and
  # its Lib folder, where they find their home.
  set(KOR_BUNDLED_PYTHON_PROGRAM "python.exe")
  set(_kor_py27_program_file "python.exe")
  set(KOR_PYTHON27_PROGRAMS "${_kor_py27_prefix}/python.exe" "${_kor_py27_prefix}/pythonw.exe")
  set(KOR_OWN_RUNTIME_LIBRARY "python27.dll")
  set(KOR_PYTHON27_SHIPPED TRUE)
  set(KOR_PYTHON27_SHARED_LIBRARY "${_kor_py27_prefix}/python27.dll")
  set(KOR_PYTHON27_STDLIB "${_kor_py27_prefix}/Lib")
  set(KOR_PYTHON27_DLLS "${_kor_py27_prefix}/DLLs")
  # pip, setuptools and wheel in Lib/site-packages, and the wheels of pip's
  # own dependencies in share/python-wheels.
  set(KOR_PYTHON27_WHEELS "${_kor_py27_prefix}/share/python-wheels")
  set(KOR_PYTHON27_PIP TRUE)
elseif(KOR_PYTHON27_USE_SYSTEM)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(_KOR_PY27_PC QUIET python-2.7)
  endif()
  if(_KOR_PY27_PC_FOUND)
    set(KOR_PYTHON27_FROM_SYSTEM TRUE)
  endif()
endif()

if(WIN32)
elseif(KOR_PYTHON27_FROM_SYSTEM)
  target_include_directories(Kor::Python27 SYSTEM INTERFACE ${_KOR_PY27_PC_INCLUDE_DIRS})
  if(_KOR_PY27_PC_LINK_LIBRARIES)
    target_link_libraries(Kor::Python27 INTERFACE ${_KOR_PY27_PC_LINK_LIBRARIES})
  else()
    target_link_directories(Kor::Python27 INTERFACE ${_KOR_PY27_PC_LIBRARY_DIRS})
    target_link_libraries(Kor::Python27 INTERFACE ${_KOR_PY27_PC_LIBRARIES})
  endif()
  if(_KOR_PY27_PC_LDFLAGS_OTHER)
    target_link_options(Kor::Python27 INTERFACE ${_KOR_PY27_PC_LDFLAGS_OTHER})
  endif()
  if(_KOR_PY27_PC_CFLAGS_OTHER)
    target_compile_options(Kor::Python27 INTERFACE ${_KOR_PY27_PC_CFLAGS_OTHER})
  endif()
  set(KOR_PYTHON27_LIBDIR "${_KOR_PY27_PC_LIBDIR}")
  if(_KOR_PY27_PC_PREFIX)
    set(_kor_py27_home "${_KOR_PY27_PC_PREFIX}")
  else()
    set(_kor_py27_home "/usr")
  endif()
  message(STATUS "Kor::Python27: system python-2.7 ${_KOR_PY27_PC_VERSION} (pkg-config)")
else()
  set(_kor_py27_prefix "${KOR_PYTHON27_PREFIX}")
  set(_kor_py27_incdir "${_kor_py27_prefix}/usr/include/python2.7")
  set(KOR_PYTHON27_LIBDIR "${_kor_py27_prefix}/usr/lib/x86_64-linux-gnu")
  set(_kor_py27_lib "${KOR_PYTHON27_LIBDIR}/libpython2.7.so")

  if(NOT EXISTS "${_kor_py27_script}")
    message(FATAL_ERROR "Kor::Python27: ${_kor_py27_script} not found")
  endif()
  # Re-run configure when the script changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kor_py27_script}")

  execute_process(
    COMMAND bash "${_kor_py27_script}" "${_kor_py27_prefix}"
    RESULT_VARIABLE _kor_py27_rc
    OUTPUT_VARIABLE _kor_py27_out
    ERROR_VARIABLE _kor_py27_err
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT _kor_py27_rc EQUAL 0)
    message(FATAL_ERROR
      "Kor::Python27: no system python-2.7 and fetching it failed "
      "(exit ${_kor_py27_rc}):\n${_kor_py27_err}")
  endif()
  if(_kor_py27_out)
    message(STATUS "${_kor_py27_out}")
  endif()
  if(NOT EXISTS "${_kor_py27_incdir}/Python.h" OR NOT EXISTS "${_kor_py27_lib}")
    message(FATAL_ERROR
      "Kor::Python27: ${_kor_py27_script} succeeded but "
      "${_kor_py27_incdir}/Python.h or ${_kor_py27_lib} is missing")
  endif()

  # pyconfig.h includes <x86_64-linux-gnu/python2.7/pyconfig.h>, hence usr/include.
  target_include_directories(Kor::Python27 SYSTEM INTERFACE
    "${_kor_py27_incdir}"
    "${_kor_py27_prefix}/usr/include")
  # Linked by its full path, the library's folder is in the build tree's run
  # path of every program and module; the installed plug-in gets its own.
  target_link_libraries(Kor::Python27 INTERFACE "${_kor_py27_lib}")
  set(_kor_py27_home "${_kor_py27_prefix}/usr")
  set(KOR_PYTHON27_SHIPPED TRUE)
  set(KOR_PYTHON27_SHARED_LIBRARY "${KOR_PYTHON27_LIBDIR}/libpython2.7.so.1.0")
  set(KOR_PYTHON27_STDLIB "${_kor_py27_home}/lib/python2.7")
  foreach(_kor_py27_soname libffi.so.7 libssl.so.1.1 libcrypto.so.1.1)
    if(NOT EXISTS "${KOR_PYTHON27_LIBDIR}/${_kor_py27_soname}")
      message(FATAL_ERROR "Kor::Python27: ${_kor_py27_script} left no ${KOR_PYTHON27_LIBDIR}/${_kor_py27_soname}")
    endif()
    list(APPEND KOR_PYTHON27_MODULE_LIBS "${KOR_PYTHON27_LIBDIR}/${_kor_py27_soname}")
  endforeach()
  unset(_kor_py27_soname)
  set(KOR_PYTHON27_PIP TRUE)
  message(STATUS "Kor::Python27: using CPython 2.7 unpacked in ${_kor_py27_prefix}")
endif()

set(_kor_py27_program "${_kor_py27_home}/${_kor_py27_program_file}")
if(WIN32)
  # The home is named as the Windows programs see it; the file is checked here.
  set(_kor_py27_program_here "${_kor_py27_prefix}/${_kor_py27_program_file}")
else()
  set(_kor_py27_program_here "${_kor_py27_program}")
  set(KOR_PYTHON27_PROGRAMS "${_kor_py27_program}")
endif()
if(NOT EXISTS "${_kor_py27_program_here}")
  message(WARNING "Kor::Python27: no interpreter ${_kor_py27_program}; sys.executable will not run")
endif()
set(KOR_PYTHON_PROGRAM "${_kor_py27_program}" CACHE INTERNAL "The python2.7 interpreter of Kor::Python27's build")
set(KOR_PYTHON_PROGRAM "${_kor_py27_program}")

set(KOR_PYTHONHOME "${_kor_py27_home}" CACHE INTERNAL "The home of the CPython 2.7 behind Kor::Python27")
set(KOR_PYTHONHOME "${_kor_py27_home}")

unset(_kor_py27_script)
unset(_kor_py27_prefix)
unset(_kor_py27_incdir)
unset(_kor_py27_lib)
unset(_kor_py27_home)
unset(_kor_py27_program)
unset(_kor_py27_program_file)
unset(_kor_py27_program_here)
unset(_kor_py27_rc)
unset(_kor_py27_out)
unset(_kor_py27_err)
