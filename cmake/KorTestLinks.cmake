# What a test program may link. A layer's tests link their layers and the
# test support; the reference host (korhost_lib) and CPython belong to the
# host's tests and to the layers built on CPython.
#
# kor_check_test_links(PROGRAM): walks the libraries PROGRAM links and,
# through every target among them, the libraries those link in turn; the
# configure stops at the first one that is the host or CPython, naming the
# chain that brought it in.

function(kor_forbidden_test_link item result)
  set(forbidden FALSE)
  if(item STREQUAL "korhost_lib" OR item STREQUAL "Kor::Python27")
    set(forbidden TRUE)
  else()
    # CPython's library by file name, however it is spelled.
    get_filename_component(name "${item}" NAME)
    if(name MATCHES "^(lib)?[Pp]ython2\\.?7")
      set(forbidden TRUE)
    endif()
  endif()
  set(${result} ${forbidden} PARENT_SCOPE)
endfunction()

function(kor_check_test_links program)
  set(queue ${program})
  set(chains ${program})
  set(seen)
  while(queue)
    list(POP_FRONT queue target)
    list(POP_FRONT chains chain)
    if(target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct usage)
      if(NOT item OR item MATCHES "-NOTFOUND$")
        continue()
      endif()
      # $<LINK_ONLY:x> is linked all the same; other expressions pick
      # options, not libraries.
      if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(item "${CMAKE_MATCH_1}")
      elseif(item MATCHES "^\\$<")
        continue()
      endif()
      kor_forbidden_test_link("${item}" forbidden)
      if(forbidden)
        message(FATAL_ERROR "${program} is a layer's test program and must not link ${item} "
                            "(${chain} -> ${item}); a test that needs it is a test of the host")
      endif()
      if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
        list(APPEND queue ${item})
        list(APPEND chains "${chain} -> ${item}")
      endif()
    endforeach()
  endwhile()
endfunction()
