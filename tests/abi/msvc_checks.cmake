# The SDK as a Windows host's compiler sees it, checked on the build machine
# (clang for the Microsoft x64 ABI; nothing runs under Wine):
#
#   MsvcAbi.HeaderAlone.<header>  each installed header (include/kor/**, the
#                                 kit among them) compiles on its own with
#                                 our warnings as errors
#   MsvcAbi.Vtables               every entry of src/abi/slots.txt has the
#                                 slots the headers get, and the records
#                                 that cross have their sizes
#   MsvcAbi.VtableCheckCatchesWrongTables
#                                 the same check fails on wrong copies of
#                                 the table, naming the entry and slot
include(${PROJECT_SOURCE_DIR}/cmake/KorMsvcAbi.cmake)
find_program(KOR_PYTHON3 NAMES python3 NO_CMAKE_FIND_ROOT_PATH)

if(NOT KOR_MSVC_FOUND OR NOT KOR_PYTHON3)
  # Missing tools fail a test instead of dropping the checks unseen.
  set(missing "${CMAKE_CURRENT_BINARY_DIR}/msvc-abi-missing.cmake")
  file(WRITE "${missing}" "message(FATAL_ERROR \"no clang for the Microsoft ABI, libc++'s or Wine's headers, "
    "or python3 (scripts/install-deps.sh windows installs them)\")\n")
  add_test(NAME MsvcAbi.ToolsPresent COMMAND ${CMAKE_COMMAND} -P "${missing}")
  return()
endif()

set(kor_msvc_include "${PROJECT_SOURCE_DIR}/include")
file(GLOB_RECURSE kor_sdk_headers RELATIVE "${kor_msvc_include}" CONFIGURE_DEPENDS
  "${kor_msvc_include}/kor/*.h")
list(SORT kor_sdk_headers)
foreach(header IN LISTS kor_sdk_headers)
  set(unit "${CMAKE_CURRENT_BINARY_DIR}/msvc-headers/${header}.cpp")
  file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${header}\"\n")
  add_test(NAME MsvcAbi.HeaderAlone.${header}
    COMMAND ${KOR_MSVC_CXX} ${KOR_MSVC_CXX_FLAGS} ${KOR_MSVC_WARNING_FLAGS} -fsyntax-only
            -I "${kor_msvc_include}" "${unit}")
endforeach()

set(kor_vtable_check
  ${KOR_PYTHON3} "${PROJECT_SOURCE_DIR}/scripts/check-msvc-vtables.py"
  --slots "${PROJECT_SOURCE_DIR}/src/abi/slots.txt" --include "${kor_msvc_include}")
add_test(NAME MsvcAbi.Vtables
  COMMAND ${kor_vtable_check} -- ${KOR_MSVC_CXX} ${KOR_MSVC_CXX_FLAGS} ${KOR_MSVC_WARNING_FLAGS})
add_test(NAME MsvcAbi.VtableCheckCatchesWrongTables
  COMMAND ${kor_vtable_check} --self-test -- ${KOR_MSVC_CXX} ${KOR_MSVC_CXX_FLAGS}
          ${KOR_MSVC_WARNING_FLAGS})
