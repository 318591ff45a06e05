# The installable SDK: `cmake --install BUILD --prefix PREFIX` (make install
# PREFIX=...) puts into PREFIX
#
#   include/kor/...            the public headers, the host kit among them
#   lib/libkorrt.a             the runtime library a host links (every
#                              runtime layer in one static archive)
#   lib/kor/korpython.so       the plug-in, and beside it
#   lib/kor/pyscripts/         the host's Python package (korapp)
#   lib/cmake/kor/             the CMake package: find_package(kor) gives
#                              the imported target kor::kor and KOR_PLUGIN
#   lib/pkgconfig/kor.pc       the same for pkg-config
#
# Headers private to the plug-in live under src/ and are never installed;
# no installed header includes one (scripts/check-sdk.sh compiles each
# installed header alone against PREFIX/include).

include(CMakePackageConfigHelpers)

set(KOR_SDK_VERSION 1.0.0)
set(KOR_RUNTIME_LAYERS kor_platform kor_memory kor_object kor_text kor_memory_report kor_persist kor_params)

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
# The plug-in finds the CPython runtime it was built with through the run
# path its link gives it (Kor::Python27); installing keeps that path as is.
set_target_properties(korpython PROPERTIES SKIP_BUILD_RPATH ON)
install(TARGETS korpython LIBRARY DESTINATION lib/kor)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/host/pyscripts" DESTINATION lib/kor
  PATTERN "*.pyc" EXCLUDE)

configure_file("${CMAKE_CURRENT_LIST_DIR}/sdk/korConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/sdk/korConfig.cmake" @ONLY)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/sdk/korConfigVersion.cmake"
  VERSION ${KOR_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/sdk/korConfig.cmake" "${CMAKE_BINARY_DIR}/sdk/korConfigVersion.cmake"
  DESTINATION lib/cmake/kor)

# The prefix is only known at install time: the .pc file is written then.
install(CODE "
  set(KOR_SDK_VERSION ${KOR_SDK_VERSION})
  set(KOR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/sdk/kor.pc.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/pkgconfig/kor.pc\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/pkgconfig/kor.pc\")
")
