# Fails the build when the firmware model's object needs any symbol from outside itself: the same
# unit is linked into a kernel-mode driver, where no C runtime is there to provide it.
#   cmake -DNM=<nm> -DLIBRARY=<static library holding the model> -P CheckFreestanding.cmake
execute_process(COMMAND ${NM} --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "[^\n]*:\n" "" undefined "${undefined}")  # member headers of the archive
string(STRIP "${undefined}" undefined)
if(NOT undefined STREQUAL "")
  message(FATAL_ERROR "The firmware model must be freestanding but needs:\n${undefined}")
endif()
