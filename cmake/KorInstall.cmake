# The installable SDK: `cmake --install BUILD --prefix PREFIX` (make install
# PREFIX=...) puts into PREFIX
#
#   include/kor/...            the public headers, the host kit among them
#   lib/libkorrt.a             the runtime library a host links (every
#                              runtime layer in one static archive)
#   lib/kor/korpython.so       the plug-in, and beside it
#   lib/kor/pyscripts/         the host's Python package (korapp)
#   lib/kor/python2.7/         the CPython runtime the plug-in was built with
#                              (lib/libpython2.7.so.1.0, lib/python2.7/,
#                              bin/python2.7, share/python-wheels, and
#                              lib/x86_64-linux-gnu/ with the libraries of
#                              its extension modules that were fetched with
#                              it), when it was fetched
#   lib/cmake/kor/             the CMake package: find_package(kor) gives
#                              the imported target kor::kor and KOR_PLUGIN
#   lib/pkgconfig/kor.pc       the same for pkg-config
#
# Headers private to the plug-in live under src/ and are never installed;
# no installed header includes one (scripts/check-sdk.sh compiles each
# installed header alone against PREFIX/include).

include(CMakePackageConfigHelpers)

set(KOR_SDK_VERSION 1.0.0)
set(KOR_RUNTIME_LAYERS kor_platform kor_memory kor_object kor_text kor_memory_report kor_persist kor_params kor_start kor_abi)

# One archive of the layers' objects, under its own name, so that a host
# links one library and never the plug-in's internal targets.
add_library(kor_sdk_runtime STATIC)
foreach(layer IN LISTS KOR_RUNTIME_LAYERS)
  target_sources(kor_sdk_runtime PRIVATE $<TARGET_OBJECTS:${layer}>)
endforeach()
set_target_properties(kor_sdk_runtime PROPERTIES
  OUTPUT_NAME korrt
  LINKER_LANGUAGE CXX
  ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/sdk")

install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/kor" DESTINATION include
  FILES_MATCHING PATTERN "*.h")
install(TARGETS kor_sdk_runtime ARCHIVE DESTINATION lib)
install(TARGETS korpython LIBRARY DESTINATION lib/kor)

# The CPython runtime the plug-in was built with goes with it, so that the
# prefix can be moved or copied to another machine: its shared library, its
# standard library (without the test suites, the static libraries and the
# distribution's site hook) and its python2.7 program (sys.executable). The
# installed plug-in loads the library through a run path relative to itself,
# and takes the home beside itself (src/script/python_home.cpp). A system
# runtime (pkg-config) stays where the system keeps it.
if(KOR_PYTHON27_SHIPPED AND WIN32)
  # lib/kor/python27.dll, python.exe, pythonw.exe, lib/kor/DLLs (the
  # extension modules) and lib/kor/Lib, as a Windows program folder holds
  # them.
  install(FILES "${KOR_PYTHON27_SHARED_LIBRARY}" DESTINATION lib/kor)
  install(PROGRAMS ${KOR_PYTHON27_PROGRAMS} DESTINATION lib/kor)
  install(DIRECTORY "${KOR_PYTHON27_DLLS}" DESTINATION lib/kor)
  install(DIRECTORY "${KOR_PYTHON27_STDLIB}" DESTINATION lib/kor
    PATTERN "test" EXCLUDE PATTERN "tests" EXCLUDE)
  # The wheels pip takes its own dependencies from (sys.prefix/share).
  install(DIRECTORY "${KOR_PYTHON27_WHEELS}" DESTINATION lib/kor/share)
elseif(KOR_PYTHON27_SHIPPED)
  set(_kor_home "lib/kor/${KOR_BUNDLED_PYTHONHOME}")
  install(FILES "${KOR_PYTHON27_SHARED_LIBRARY}" DESTINATION "${_kor_home}/lib")
  # Each under its soname, the name the modules ask for.
  foreach(_kor_lib IN LISTS KOR_PYTHON27_MODULE_LIBS)
    get_filename_component(_kor_name "${_kor_lib}" NAME)
    get_filename_component(_kor_file "${_kor_lib}" REALPATH)
    install(FILES "${_kor_file}" DESTINATION "${_kor_home}/lib/x86_64-linux-gnu" RENAME "${_kor_name}")
  endforeach()
  unset(_kor_lib)
  unset(_kor_name)
  unset(_kor_file)
  install(DIRECTORY "${KOR_PYTHON27_STDLIB}" DESTINATION "${_kor_home}/lib"
    PATTERN "test" EXCLUDE
    PATTERN "tests" EXCLUDE
    PATTERN "config-*" EXCLUDE
    PATTERN "sitecustomize.py" EXCLUDE)
  if(EXISTS "${KOR_PYTHON_PROGRAM}")
    install(PROGRAMS "${KOR_PYTHON_PROGRAM}" DESTINATION "${_kor_home}/bin")
  endif()
  # The wheels pip takes its own dependencies from (sys.prefix/share).
  if(IS_DIRECTORY "${KOR_PYTHONHOME}/share/python-wheels")
    install(DIRECTORY "${KOR_PYTHONHOME}/share/python-wheels" DESTINATION "${_kor_home}/share")
  endif()
  set_target_properties(korpython PROPERTIES INSTALL_RPATH "$ORIGIN/${KOR_BUNDLED_PYTHONHOME}/lib")
  unset(_kor_home)
endif()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/host/pyscripts" DESTINATION lib/kor
  PATTERN "*.pyc" EXCLUDE)

configure_file("${CMAKE_CURRENT_LIST_DIR}/sdk/korConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/sdk/korConfig.cmake" @ONLY)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/sdk/korConfigVersion.cmake"
  VERSION ${KOR_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/sdk/korConfig.cmake" "${CMAKE_BINARY_DIR}/sdk/korConfigVersion.cmake"
  DESTINATION lib/cmake/kor)

# The .pc file names its prefix relative to its own folder, so that it
# stays right when the prefix moves.
configure_file("${CMAKE_CURRENT_LIST_DIR}/sdk/kor.pc.in" "${CMAKE_BINARY_DIR}/sdk/kor.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/sdk/kor.pc" DESTINATION lib/pkgconfig)
