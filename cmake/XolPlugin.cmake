# xol_add_plugin(<Name> SOURCES ... [LIBRARIES ...] [EXPORTS <version script>] [NO_INSTALL])
# Builds build/plugins/<Name>.so, which exports plugMain and nothing else.
set(XOL_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins)
# Installed layout: plug-ins where FreeFrame hosts look, xolfx in bin/.
set(XOL_INSTALL_PLUGIN_DIR lib/freeframe)
set(XOL_INSTALL_BIN_DIR bin)
# Every plug-in a user gets (not the test-only ones): cmake --build build --target xol_plugins
add_custom_target(xol_plugins)

function(xol_add_plugin name)
  cmake_parse_arguments(ARG "NO_INSTALL" "EXPORTS" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} xol_host xol_platform OpenMP::OpenMP_CXX)
  target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORTS})
  # The fuzz build's sanitizer runtime lives in the fuzzer program that loads
  # the library, so only there may the library leave symbols undefined.
  if(NOT XOL_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${XOL_PLUGIN_DIR}
    LINK_DEPENDS ${ARG_EXPORTS})
  set_property(GLOBAL APPEND PROPERTY XOL_PLUGINS ${name})
  if(NOT ARG_NO_INSTALL)
    add_dependencies(xol_plugins ${name})
    install(TARGETS ${name} LIBRARY DESTINATION ${XOL_INSTALL_PLUGIN_DIR})
  endif()
endfunction()

# xol_built_plugins(<out-var>): the names in plugins/plugin_names.txt whose
# library target exists in this build, in the file's order.
function(xol_built_plugins out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/plugins/plugin_names.txt names REGEX "^[A-Za-z]")
  set(built)
  foreach(name ${names})
    if(TARGET ${name})
      list(APPEND built ${name})
    endif()
  endforeach()
  set(${out} ${built} PARENT_SCOPE)
endfunction()
