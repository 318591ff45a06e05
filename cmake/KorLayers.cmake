# One static library per layer of the runtime, each compiled against the
# headers of its own layer and of the layers below it, and nothing else.
#
# The SDK headers all live in include/kor/ and the layers' own headers in
# src/LAYER/, so a plain include path would let any file reach any header. A
# layer therefore gets include roots of its own in the build tree, made of
# links to exactly the headers it owns:
#
#   layers/NAME/public/kor/...      its slice of the SDK      (PUBLIC)
#   layers/NAME/public/DIR/...      its headers for the layers above (PUBLIC)
#   layers/NAME/internal/DIR/...    its headers for itself and its tests (PRIVATE)
#
# A file that includes a header of a layer above its own fails to compile
# with "No such file or directory".
#
# kor_layer(NAME
#           DIR folder under src/
#           [SOURCES files under src/DIR/]
#           [SDK headers under include/kor/]
#           [HEADERS public headers under src/DIR/]
#           [INTERNAL headers under src/DIR/ that stay inside the layer]
#           [DEPENDS lower layers and libraries])

set(KOR_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")

function(kor_link_headers root prefix folder)
  foreach(header IN LISTS ARGN)
    set(target "${folder}/${header}")
    if(NOT EXISTS "${target}")
      message(FATAL_ERROR "kor_layer: no header ${target}")
    endif()
    get_filename_component(parent "${root}/${prefix}/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${target}" "${root}/${prefix}/${header}" SYMBOLIC)
  endforeach()
endfunction()

function(kor_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "DIR" "SOURCES;SDK;HEADERS;INTERNAL;DEPENDS")
  set(root "${KOR_LAYER_ROOT}/${name}")
  # Links are made afresh at every configure, so a header taken out of a
  # layer is gone from its roots at once.
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/public" "${root}/internal")
  kor_link_headers("${root}/public" kor "${PROJECT_SOURCE_DIR}/include/kor" ${L_SDK})
  set_property(GLOBAL APPEND PROPERTY KOR_SDK_OWNED ${L_SDK})
  kor_link_headers("${root}/public" "${L_DIR}" "${PROJECT_SOURCE_DIR}/src/${L_DIR}" ${L_HEADERS})
  kor_link_headers("${root}/internal" "${L_DIR}" "${PROJECT_SOURCE_DIR}/src/${L_DIR}" ${L_INTERNAL})

  if(L_SOURCES)
    list(TRANSFORM L_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/src/${L_DIR}/")
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC "${root}/public" PRIVATE "${root}/internal")
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
    # Each module that links the runtime keeps its copy to itself.
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    kor_warnings(${name})
  else()
    # A layer with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}/public")
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
  set_property(TARGET ${name} PROPERTY KOR_INTERNAL_ROOT "${root}/internal")
endfunction()

# kor_layer_internals(TARGET LAYER...): lets TARGET (a layer's tests) see the
# internal headers of the layers named.
function(kor_layer_internals target)
  foreach(layer IN LISTS ARGN)
    get_target_property(internal ${layer} KOR_INTERNAL_ROOT)
    target_include_directories(${target} PRIVATE "${internal}")
  endforeach()
endfunction()

# kor_check_sdk_owners(): stops the configure unless every header under
# include/kor/ is in the SDK list of exactly one layer, so that which layer a
# public header belongs to is written in one place.
function(kor_check_sdk_owners)
  file(GLOB_RECURSE headers RELATIVE "${PROJECT_SOURCE_DIR}/include/kor" "${PROJECT_SOURCE_DIR}/include/kor/*.h")
  get_property(owned GLOBAL PROPERTY KOR_SDK_OWNED)
  set(problems)
  foreach(header IN LISTS headers)
    set(count 0)
    foreach(entry IN LISTS owned)
      if(entry STREQUAL header)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(NOT count EQUAL 1)
      list(APPEND problems "${header} (${count} layers)")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "SDK headers not owned by exactly one layer:\n  ${text}")
  endif()
endfunction()
