# The face of a module that hosts load by file name (the control library, the substitute shell):
# exactly the functions its export list names, nothing else.
#
#   halvo_module_exports(target EXPORT_MACRO NAME DEF file.def MAP file.map)
#
# Windows: the .def file names the exports under their plain C names; the C and C++ runtimes are
# linked in, so the DLL imports system DLLs only. Elsewhere: symbols are hidden by default, NAME
# marks the exports with default visibility, and the version script keeps everything else (the
# static libraries, the C++ runtime's inline code) local. Both land in ${CMAKE_BINARY_DIR}/bin.
function(halvo_module_exports target)
  cmake_parse_arguments(M "" "EXPORT_MACRO;DEF;MAP" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(WIN32)
    target_sources(${target} PRIVATE ${M_DEF})
    set_target_properties(${target} PROPERTIES PREFIX "")
    # The runtimes' unused parts (the other floating types' conversions, their tables) go.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
                        "LINKER:--gc-sections")
  else()
    target_compile_definitions(${target} PRIVATE
        "${M_EXPORT_MACRO}=__attribute__((visibility(\"default\")))")
    target_link_options(${target} PRIVATE
        "LINKER:--version-script=${M_MAP}" "LINKER:--no-undefined" "LINKER:-z,defs")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${M_MAP})
  endif()
endfunction()
