# One warnings set for every target of the project, for g++ and MinGW-w64 alike.
add_library(halvo_warnings INTERFACE)
target_compile_options(halvo_warnings INTERFACE
    -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)

function(halvo_warnings target)
  target_link_libraries(${target} PRIVATE halvo_warnings)
endfunction()
