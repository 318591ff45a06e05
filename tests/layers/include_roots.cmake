# What a file of a layer can include: the layer's include roots
# (cmake/KorLayers.cmake) are given to the compiler as the layer's own
# sources get them, and a one-line file includes a header. A header of the
# layer itself or of a layer below compiles; one of a layer above or beside
# it must fail as missing, not for any other reason.
#
# Each row: the layer, the header, and whether it is within reach.
set(_kor_include_rows
  "kor_memory_report|memory_report/plxmemory.h|yes"
  "kor_memory_report|kor/services/ikormmanager.h|yes"
  "kor_memory_report|kor/korwstring.h|yes"
  "kor_memory_report|kor/services/kordatakeys.h|yes"
  "kor_params|persist/binary_sizes.h|yes"
  "kor_params|kor/services/iplxfilemagic.h|yes"
  # The memory report lies above text, the memory layer and the object model.
  "kor_text|memory_report/plxmemory.h|no"
  "kor_memory|memory_report/plxmemory.h|no"
  "kor_memory|kor/services/ikormmanager.h|no"
  "kor_object|kor/services/igfxrenderer.h|no"
  # Persist and the memory report sit side by side on text.
  "kor_persist|memory_report/plxmemory.h|no"
  "kor_memory_report|persist/binary_sizes.h|no"
  # A layer's internal headers stay inside it.
  "kor_params|persist/binaryio.h|no"
  # The host services a layer calls are not in the layers below it.
  "kor_object|kor/services/ikorstrsupport.h|no"
  "kor_text|kor/services/idatastore.h|no"
  "kor_persist|kor/services/iplxfilemagic.h|no"
  "kor_params|kor/services/kordatakeys.h|no")

set(_kor_probe_dir "${CMAKE_CURRENT_BINARY_DIR}/include_probes")
foreach(_row IN LISTS _kor_include_rows)
  string(REPLACE "|" ";" _fields "${_row}")
  list(GET _fields 0 _layer)
  list(GET _fields 1 _header)
  list(GET _fields 2 _reached)
  string(MAKE_C_IDENTIFIER "${_layer}_${_header}" _id)
  set(_probe "${_kor_probe_dir}/${_id}.cpp")
  file(CONFIGURE OUTPUT "${_probe}" CONTENT "#include \"${_header}\"\n")
  get_target_property(_internal ${_layer} KOR_INTERNAL_ROOT)
  set(_name "LayerIncludes.${_layer}.${_header}")
  add_test(NAME "${_name}"
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${_layer},INCLUDE_DIRECTORIES>,;-I>" "-I${_internal}" "${_probe}"
    COMMAND_EXPAND_LISTS)
  if(NOT _reached)
    # The compiler must have looked for this very header and not found it.
    string(REGEX REPLACE "([.+])" "\\\\\\1" _pattern "${_header}")
    set_tests_properties("${_name}" PROPERTIES
      PASS_REGULAR_EXPRESSION "${_pattern}: No such file or directory")
  endif()
endforeach()
unset(_kor_include_rows)
unset(_kor_probe_dir)
