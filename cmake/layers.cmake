# The layers stay apart: only the desktop reaches the toolkit. A Qt library among the links of a
# core library, or a Qt header included outside src/gui/, src/app/ (which wires the desktop to the
# core) and src/course/ (the instructor program, which may use Qt Core), stops the configuration.
foreach(target IN ITEMS labdesk_runtime labdesk_text labdesk_platform labdesk_core)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS links interface_links)
    if(lib MATCHES "Qt")
      message(FATAL_ERROR "${target} links ${lib}: only src/gui/ may depend on Qt")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h
     ${PROJECT_SOURCE_DIR}/src/*.cpp)
foreach(source IN LISTS layer_sources)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
  if(relative MATCHES "^(gui|app|course)/")
    continue()
  endif()
  file(STRINGS ${source} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
  if(qt_includes)
    message(FATAL_ERROR "src/${relative} includes a Qt header; only the desktop and the instructor program may: ${qt_includes}")
  endif()
endforeach()
