# Checks that keep the core free of the window layer.
#
# lucky_check_core_links(<target>): stops the configuration when the target,
# directly or through the targets it links, links Qt Gui, Widgets or
# Multimedia, or any of the project's widget libraries.
function(lucky_check_core_links target)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t MATCHES "^Qt6?::(Gui|Widgets|Multimedia|OpenGL)" OR _t MATCHES "^lucky_(common|data|names|prizes|settings|app)$")
      message(FATAL_ERROR "The core library ${target} links ${_t}: the core links Qt Core only")
    endif()
    if(TARGET ${_t})
      get_target_property(_libs ${_t} LINK_LIBRARIES)
      get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
      foreach(_l IN LISTS _libs _ilibs)
        if(_l AND NOT _l MATCHES "-NOTFOUND$")
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
          list(APPEND _todo ${_l})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
