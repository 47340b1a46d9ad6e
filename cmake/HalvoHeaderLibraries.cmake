# Header-only libraries from Debian packages (libcli11-dev, nlohmann-json3-dev) for the native and
# the MinGW build alike. A cross build must not see the build machine's /usr/include (its C
# library headers would shadow MinGW's), so each library's folder is linked into a folder of its
# own in the build tree, which the target adds to the include path.
#
#   halvo_header_library(TARGET halvo_cli11 FOLDER CLI PACKAGE libcli11-dev)
#   target_link_libraries(tool PRIVATE halvo_cli11)    # #include <CLI/CLI.hpp>

set(HALVO_SYSTEM_HEADERS /usr/include CACHE PATH "Where the Debian header-only libraries live")

function(halvo_header_library)
  cmake_parse_arguments(ARG "" "TARGET;FOLDER;PACKAGE" "" ${ARGN})
  if(TARGET ${ARG_TARGET})
    return()
  endif()
  set(source ${HALVO_SYSTEM_HEADERS}/${ARG_FOLDER})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} not found (apt-get install ${ARG_PACKAGE})")
  endif()
  set(root ${CMAKE_BINARY_DIR}/header_libraries/${ARG_TARGET})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${ARG_FOLDER})
    file(CREATE_LINK ${source} ${root}/${ARG_FOLDER} SYMBOLIC)
  endif()
  add_library(${ARG_TARGET} INTERFACE)
  target_include_directories(${ARG_TARGET} SYSTEM INTERFACE ${root})
endfunction()

# The two the tools use.
macro(halvo_tool_header_libraries)
  halvo_header_library(TARGET halvo_cli11 FOLDER CLI PACKAGE libcli11-dev)
  halvo_header_library(TARGET halvo_json FOLDER nlohmann PACKAGE nlohmann-json3-dev)
endmacro()
