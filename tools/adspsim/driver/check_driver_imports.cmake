cmake_minimum_required(VERSION 3.25)

# Checks the driver's imports against what Wine can run: Wine implements many kernel exports as
# stubs that end the driver's process when called, so an import of one is a crash waiting for its
# first call. The driver may import
#   - from ntoskrnl.exe and hal.dll only (a kernel-mode driver has no other DLL),
#   - no stub: neither one of wine8_stub_exports.txt nor one that the installed Wine's
#     ntoskrnl.exe, hal.dll or ntdll.dll names __wine_stub_<name> in its symbol table,
#   - exactly the names of driver_imports.txt, each of which the Wine device tests exercise: a new
#     import is verified under Wine before it joins that list.
#
#   cmake -DOBJDUMP=<objdump> -DNM=<nm> -DDRIVER=<adspsim.sys> [-DWINE_PE_DIR=<folder>]
#         -DKNOWN_STUBS=<wine8_stub_exports.txt> -DVERIFIED_IMPORTS=<driver_imports.txt>
#         -P check_driver_imports.cmake

# The names of a list file: one per line, '#' starts a comment.
function(read_names file out)
  file(STRINGS ${file} lines)
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND names ${line})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${OBJDUMP} -p ${DRIVER} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DRIVER} failed")
endif()

# objdump -p: "DLL Name: X", a column head, then one "<vma> <hint> <name>" line per import.
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(imports)
set(dlls)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND dlls ${dll})
  elseif(line MATCHES "^[ \t]*$")
    set(dll "")
  elseif(NOT dll STREQUAL "" AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_@]*)$")
    list(APPEND imports ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no import found in ${DRIVER}: objdump's output changed?")
endif()

set(problems)
foreach(dll IN LISTS dlls)
  if(NOT dll MATCHES "^(ntoskrnl\\.exe|hal\\.dll)$")
    list(APPEND problems "imports from ${dll}, which no kernel-mode driver has")
  endif()
endforeach()

read_names(${KNOWN_STUBS} stubs)
set(stub_sources ${KNOWN_STUBS})
if(WINE_PE_DIR AND EXISTS "${WINE_PE_DIR}/ntoskrnl.exe")
  foreach(binary IN ITEMS ntoskrnl.exe hal.dll ntdll.dll)
    execute_process(COMMAND ${NM} ${WINE_PE_DIR}/${binary} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0)
      string(REGEX MATCHALL "__wine_stub_[A-Za-z0-9_@]+" found "${symbols}")
      list(TRANSFORM found REPLACE "^__wine_stub_" "")
      list(APPEND stubs ${found})
      list(APPEND stub_sources ${WINE_PE_DIR}/${binary})
    endif()
  endforeach()
else()
  message(STATUS "Wine's kernel binaries were not found: checking against the known stubs only")
endif()
list(REMOVE_DUPLICATES stubs)

read_names(${VERIFIED_IMPORTS} verified)
foreach(name IN LISTS imports)
  if(name IN_LIST stubs)
    list(APPEND problems "${name} is a stub in Wine: the driver's process would end at its call")
  endif()
  if(NOT name IN_LIST verified)
    list(APPEND problems "${name} is not in driver_imports.txt: verify it under Wine, then add it")
  endif()
endforeach()
foreach(name IN LISTS verified)
  if(NOT name IN_LIST imports)
    list(APPEND problems "${name} is listed in driver_imports.txt but no longer imported")
  endif()
endforeach()

list(LENGTH imports import_count)
list(LENGTH stubs stub_count)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${DRIVER}:\n  ${text}")
endif()
message(STATUS "${import_count} imports, none of ${stub_count} stubs (${stub_sources})")
