# What `cmake --install` puts where, and the packages made from it (CPack: a .deb on Linux, a .zip
# for Windows). Included by the top-level CMakeLists.txt after every folder has defined its
# targets; every install rule of the project lives here.
#
#   <prefix>/bin       halvofx, adspsim (Linux daemon) | the DLLs, halvofx.exe, dbgview.exe,
#                      adspsimctl.exe and adspsim.sys (Windows: a program finds its DLLs beside it)
#   <prefix>/lib       libOrvasonicIntelHaswell.so.1.0.0 with its links .so.1 (SONAME) and .so,
#                      and beside it libOrvasonicAPOShell64.so, where LoadParametersFromFile looks
#                      first | the MinGW import library libOrvasonicIntelHaswell.dll.a and
#                      OrvasonicIntelHaswell.def, from which MSVC's lib.exe makes its own
#   <prefix>/lib/cmake/Halvo, <prefix>/lib/pkgconfig/halvo.pc    the two ways to consume it
#   <prefix>/include   OrvasonicIntelHaswell.h, halvo/parameters.h
#   <prefix>/share     doc/halvo (the docs and the example host), man/man1, bash-completion
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HALVO_LIBRARY_FOLDER ${CMAKE_SOURCE_DIR}/src/Platform/CEmbedded/Application/OrvasonicIntelHaswell)
set(HALVO_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Halvo)

# The shared object carries the project's version; its SONAME changes with the major version
# only. (A DLL keeps its one file name: Windows hosts load it by that name.)
if(NOT WIN32)
  set_target_properties(OrvasonicIntelHaswell PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

# halvofx finds the installed library (by its SONAME) relative to its own folder, so that the
# tree works at any prefix. (Windows: the DLL lands beside the program.)
if(WIN32)
  set(library_from_programs .)
else()
  cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_LIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_FULL_BINDIR}
             OUTPUT_VARIABLE library_from_programs)
endif()
target_compile_definitions(halvofx_core PRIVATE
    HALVOFX_INSTALLED_LIBRARY_FOLDER="${library_from_programs}")

# ---- the library, its shell module and the headers ----

install(TARGETS OrvasonicIntelHaswell EXPORT HalvoTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The shell is loaded by file name from the library's folder: no import library, no links.
install(TARGETS OrvasonicAPOShell64
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT halvo_unused EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/include/OrvasonicIntelHaswell.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${HALVO_GENERATED_INCLUDE_DIR}/halvo/parameters.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/halvo)
if(WIN32)
  install(FILES ${HALVO_LIBRARY_FOLDER}/OrvasonicIntelHaswell.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# ---- the tools ----

install(TARGETS halvofx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  # The simulated DSP as a kernel-mode driver with its control tool (docs/adspsim-driver.md), and
  # the debug-output viewer.
  install(TARGETS adspsim_driver adspsimctl dbgview
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT halvo_unused EXCLUDE_FROM_ALL)
else()
  install(TARGETS adspsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/tools/halvofx/completion/halvofx.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME halvofx)
endif()

# ---- documentation ----

file(GLOB halvo_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${halvo_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt ${CMAKE_SOURCE_DIR}/examples/host.c
              ${CMAKE_SOURCE_DIR}/examples/evening.preset
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The man pages are written in roff (docs/man); adspsim's describes the Linux daemon.
set(man_pages ${CMAKE_SOURCE_DIR}/docs/man/halvofx.1)
if(NOT WIN32)
  list(APPEND man_pages ${CMAKE_SOURCE_DIR}/docs/man/adspsim.1)
endif()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- the CMake package and the pkg-config file ----

install(EXPORT HalvoTargets NAMESPACE Halvo:: DESTINATION ${HALVO_PACKAGE_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package/HalvoConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/HalvoConfig.cmake INSTALL_DESTINATION ${HALVO_PACKAGE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/HalvoConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/HalvoConfig.cmake
              ${CMAKE_BINARY_DIR}/package/HalvoConfigVersion.cmake
        DESTINATION ${HALVO_PACKAGE_CMAKE_DIR})

# The .pc file finds the prefix from its own folder, so the tree may be installed anywhere.
set(HALVO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX
           BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}/${HALVO_PKGCONFIG_DIR}
           OUTPUT_VARIABLE HALVO_PKGCONFIG_PREFIX)
string(REGEX REPLACE "/$" "" HALVO_PKGCONFIG_PREFIX "${HALVO_PKGCONFIG_PREFIX}")
set(HALVO_PKGCONFIG_PREFIX "\${pcfiledir}/${HALVO_PKGCONFIG_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/halvo.pc.in ${CMAKE_BINARY_DIR}/package/halvo.pc
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/halvo.pc DESTINATION ${HALVO_PKGCONFIG_DIR})

# ---- CPack ----

set(CPACK_PACKAGE_NAME halvo)
set(CPACK_PACKAGE_VENDOR "Halvo Audio")
set(CPACK_PACKAGE_CONTACT "Halvo Audio <support@halvo-audio.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Control library of the Orvasonic effect chain on the audio DSP, with its host tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # The dependencies come from the binaries' own imports (dpkg-shlibdeps); the shlibs file and
  # the ldconfig trigger make the library known to the system and to packages built against it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
endif()
include(CPack)
