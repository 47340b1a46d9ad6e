# Test registration: every test program of the project goes through halvo_add_test, so that the
# native and the Wine runs treat all of them alike: one CTest entry per program (never one per test
# case: under Wine each entry costs a process start).
#
# halvo_add_test(NAME name SOURCES a.cpp...
#                [LIBS lib...]            linked besides GTest::gmock and GTest::gtest_main
#                [LABELS label...]         e.g. concurrency: several threads or processes (the
#                                          preset native-tsan builds and runs these only)
#                [ENVIRONMENT VAR=value...] (HALVO_SESSION is set to one of the program's own)
#                [RESOURCE_LOCK name...]  tests sharing a named resource never run at the same time
#                [TIMEOUT seconds]        default HALVO_TEST_TIMEOUT
#                [REGISTRY fixture.reg]   registry contents the program reads
#                [REGISTRY_RUNTIME])      the program imports registry fixtures itself
# Set these properties through the options, not with set_tests_properties afterwards: that would
# replace what the options set (the registry lock, the Wine prefix fixture).
#
# Registry fixtures are .reg files as regedit writes them ("Windows Registry Editor Version 5.00",
# or "REGEDIT4"; a path relative to the calling CMakeLists.txt), one file for both targets:
#   REGISTRY f.reg     natively the program runs with HALVO_REGISTRY=<absolute path of f.reg>, which
#                      the POSIX registry reads; under Wine the product's key tree
#                      ("HKEY_LOCAL_MACHINE\SOFTWARE\Halvo Audio") is deleted, f.reg is imported
#                      with "regedit /S" before the program runs and the tree is deleted again after.
#   REGISTRY_RUNTIME   for programs that need other contents per test case: natively they point
#                      HALVO_REGISTRY at their own files; under Wine they run "regedit /S file.reg"
#                      (C:\windows\regedit.exe; Windows paths, Z:\ is the Unix root) themselves, and
#                      the key tree is deleted before and after the program.
# Under Wine all registry tests share one prefix, so they take the resource lock "halvo_registry"
# and never overlap. A program that reads the product's keys without declaring a fixture sees an
# empty tree.
#
# Windows test programs run through cmake/wine-run.sh (the build's CMAKE_CROSSCOMPILING_EMULATOR);
# every executable and DLL of the mingw build lands in <build>/bin, so a test finds the DLL and the
# helper programs it starts beside its own file (GetModuleFileNameW). ENVIRONMENT values reach
# them unchanged (Wine hands the Unix environment on); a Unix path in one is no Windows path, but
# Windows resolves "/x/y" on the current drive, which is Z: (the Unix root) under CTest. The
# prefix's ANSI code page is 1252.

set(HALVO_TEST_TIMEOUT 300 CACHE STRING "Seconds a test program may run before CTest stops it")
set(HALVO_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources compiled for cross builds (Debian package googletest)")

# The Wine prefix of a cross build is a CTest fixture: booted before the first Windows test, shut
# down after the last, so that no Wine process outlives the run.
set(HALVO_WINE_FIXTURE halvo_wine_prefix)

macro(halvo_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    halvo_build_gtest_from_source()
  elseif(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
  endif()
endmacro()

# Debian ships GoogleTest for the build machine only; a cross build compiles its sources with the
# cross compiler and gets the same target names as find_package(GTest).
macro(halvo_build_gtest_from_source)
  if(NOT TARGET gtest)
    if(NOT EXISTS "${HALVO_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
      message(FATAL_ERROR "GoogleTest sources not found in ${HALVO_GOOGLETEST_SOURCE_DIR} "
                          "(apt-get install googletest)")
    endif()
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${HALVO_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(gtest_target IN ITEMS gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${gtest_target})
        add_library(GTest::${gtest_target} ALIAS ${gtest_target})
      endif()
    endforeach()
  endif()
endmacro()

# Called once at the top level after enable_testing().
function(halvo_add_wine_prefix_fixture)
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR))
    return()
  endif()
  add_test(NAME wine_prefix_boot COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --boot)
  set_tests_properties(wine_prefix_boot PROPERTIES
      FIXTURES_SETUP ${HALVO_WINE_FIXTURE} TIMEOUT ${HALVO_TEST_TIMEOUT} LABELS wine-prefix)
  add_test(NAME wine_prefix_shutdown COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --shutdown)
  set_tests_properties(wine_prefix_shutdown PROPERTIES
      FIXTURES_CLEANUP ${HALVO_WINE_FIXTURE} TIMEOUT ${HALVO_TEST_TIMEOUT} LABELS wine-prefix)
endfunction()

# The project's warnings, less those g++ 12 gets wrong at -O3 in test code: inlined into a test
# body, std::string's own copies of a concatenation or a temporary look to its array-bounds,
# string-overflow, string-overread and restrict analyses like accesses past a 32-byte object. The
# product's code keeps them all.
#
# On Windows every test program gets the Windows definitions most of them have from the platform
# layer, so that one precompiled header fits them all.
function(halvo_test_build_settings target)
  halvo_warnings(${target})
  if(WIN32)
    target_compile_definitions(${target} PRIVATE ${HALVO_WIN32_DEFINITIONS})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                               -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# GoogleTest's and GoogleMock's headers, compiled once per build tree: parsing them is most of the
# time of a small test file, and every test program includes them. A test whose flags differ from
# the precompiled header's simply parses the headers again (the compiler ignores a precompiled
# header that does not fit), so this changes build time only.
option(HALVO_TEST_PCH "Precompile the GoogleTest headers of the test programs" ON)

function(halvo_use_test_headers_pch target)
  if(NOT HALVO_TEST_PCH)
    return()
  endif()
  if(NOT TARGET halvo_test_headers_pch)
    # An executable like the tests (position-independent code for a program, not a library), so
    # that its precompiled header fits them.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/halvo_test_headers_pch.cpp
         CONTENT "// The program that precompiles GoogleTest's headers for the test programs.\n")
    add_executable(halvo_test_headers_pch EXCLUDE_FROM_ALL
                   ${CMAKE_BINARY_DIR}/halvo_test_headers_pch.cpp)
    target_link_libraries(halvo_test_headers_pch PRIVATE GTest::gmock GTest::gtest_main)
    halvo_test_build_settings(halvo_test_headers_pch)
    target_precompile_headers(halvo_test_headers_pch PRIVATE
                              <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM halvo_test_headers_pch)
endfunction()

function(halvo_add_test)
  cmake_parse_arguments(T "REGISTRY_RUNTIME" "NAME;TIMEOUT;REGISTRY"
                        "SOURCES;LIBS;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if(NOT HALVO_BUILD_TESTS)
    return()
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "halvo_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  halvo_test_build_settings(${T_NAME})
  halvo_use_test_headers_pch(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})

  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${HALVO_TEST_TIMEOUT})
  endif()
  # A session namespace of the program's own (POSIX: HALVO_SESSION), named after the build tree and
  # the program, so that a test run shares no engine state or lock with a user's live session,
  # another build tree's run or another test program; child processes inherit it. First, so that
  # ENVIRONMENT can name another.
  string(MD5 session_hash "${CMAKE_BINARY_DIR}/${T_NAME}")
  string(SUBSTRING "${session_hash}" 0 16 session_hash)
  set(environment HALVO_SESSION=test-${session_hash} ${T_ENVIRONMENT})
  set(locks ${T_RESOURCE_LOCK})
  set(under_wine FALSE)
  if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(under_wine TRUE)
  endif()

  if(T_REGISTRY)
    cmake_path(ABSOLUTE_PATH T_REGISTRY BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               NORMALIZE OUTPUT_VARIABLE fixture)
    if(NOT EXISTS "${fixture}")
      message(WARNING "halvo_add_test(${T_NAME}): registry fixture ${fixture} does not exist")
    endif()
    if(under_wine)
      list(APPEND environment HALVO_WINE_REGISTRY_RESET=1 HALVO_WINE_REGISTRY_IMPORT=${fixture})
      list(APPEND locks halvo_registry)
    else()
      list(APPEND environment HALVO_REGISTRY=${fixture})
    endif()
  elseif(T_REGISTRY_RUNTIME AND under_wine)
    list(APPEND environment HALVO_WINE_REGISTRY_RESET=1)
    list(APPEND locks halvo_registry)
  endif()

  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    foreach(label IN LISTS T_LABELS)
      set_property(GLOBAL APPEND PROPERTY HALVO_TESTS_LABELLED_${label} ${T_NAME})
    endforeach()
  endif()
  if(environment)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  if(locks)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(under_wine)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED ${HALVO_WINE_FIXTURE})
  endif()
endfunction()

# A build target per label, halvo_label_LABEL, that builds the test programs of that label and what
# they run, so that a preset which runs one label builds nothing else. Called once at the end of
# the top level.
function(halvo_add_label_targets)
  if(NOT HALVO_BUILD_TESTS)
    return()
  endif()
  foreach(label IN ITEMS concurrency ${ARGN})
    get_property(tests GLOBAL PROPERTY HALVO_TESTS_LABELLED_${label})
    add_custom_target(halvo_label_${label})
    if(tests)
      add_dependencies(halvo_label_${label} ${tests})
    endif()
  endforeach()
endfunction()
