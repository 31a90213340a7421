# What each layer may link and include, held once the whole tree is
# configured (a deferred call), so that a target_link_libraries() added
# anywhere else is seen too.
#
#   solmara_layer(<target> <allowed> <what> [<forbidden-includes>])
#
# Every library <target> links must match ^(<allowed>)$ (an empty <allowed>:
# none at all); <what> names them in the error. A link is not an include, and
# every layer's headers sit under the same root, so with <forbidden-includes>
# each #include line of the target's sources is matched against that regex
# too.
#
#   solmara_layer_never_links(<target> <forbidden> <what>)
#
# No library <target> links may match <forbidden>.

function(solmara_layer target allowed what)
  set_property(GLOBAL APPEND PROPERTY SOLMARA_LAYERS ${target})
  set_property(GLOBAL PROPERTY SOLMARA_LAYER_${target}_ALLOWED "${allowed}")
  set_property(GLOBAL PROPERTY SOLMARA_LAYER_${target}_WHAT "${what}")
  if(ARGC GREATER 3)
    set_property(GLOBAL PROPERTY SOLMARA_LAYER_${target}_INCLUDES "${ARGV3}")
  endif()
endfunction()

function(solmara_layer_never_links target forbidden what)
  set_property(GLOBAL APPEND PROPERTY SOLMARA_LAYERS_NEVER ${target})
  set_property(GLOBAL PROPERTY SOLMARA_LAYER_${target}_FORBIDDEN "${forbidden}")
  set_property(GLOBAL PROPERTY SOLMARA_LAYER_${target}_NEVER_WHAT "${what}")
endfunction()

function(_solmara_links target out)
  set(all "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(libraries)
      list(APPEND all ${libraries})
    endif()
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()

function(solmara_check_layers)
  get_property(layers GLOBAL PROPERTY SOLMARA_LAYERS)
  foreach(target IN LISTS layers)
    get_property(allowed GLOBAL PROPERTY SOLMARA_LAYER_${target}_ALLOWED)
    get_property(what GLOBAL PROPERTY SOLMARA_LAYER_${target}_WHAT)
    _solmara_links(${target} libraries)
    foreach(library IN LISTS libraries)
      if(allowed STREQUAL "" OR NOT library MATCHES "^(${allowed})$")
        message(FATAL_ERROR "${target} must link only ${what}; it links: ${library}")
      endif()
    endforeach()
    get_property(includes GLOBAL PROPERTY SOLMARA_LAYER_${target}_INCLUDES)
    if(includes)
      get_target_property(dir ${target} SOURCE_DIR)
      file(GLOB sources ${dir}/*.h ${dir}/*.cpp)
      foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
          if(line MATCHES "${includes}")
            message(FATAL_ERROR "${source} must not include another layer's headers: ${line}")
          endif()
        endforeach()
      endforeach()
    endif()
  endforeach()
  get_property(never GLOBAL PROPERTY SOLMARA_LAYERS_NEVER)
  foreach(target IN LISTS never)
    get_property(forbidden GLOBAL PROPERTY SOLMARA_LAYER_${target}_FORBIDDEN)
    get_property(what GLOBAL PROPERTY SOLMARA_LAYER_${target}_NEVER_WHAT)
    _solmara_links(${target} libraries)
    foreach(library IN LISTS libraries)
      if(library MATCHES "${forbidden}")
        message(FATAL_ERROR "${target} must not link ${what}; it links: ${library}")
      endif()
    endforeach()
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL solmara_check_layers)
