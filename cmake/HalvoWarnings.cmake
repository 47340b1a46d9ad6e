# One warnings set for every target of the project, for g++ and MinGW-w64 alike. The presets and CI
# turn warnings into errors; a plain configure (a user's or a packager's build, another compiler
# version) only shows them.
option(HALVO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(halvo_warnings INTERFACE)
target_compile_options(halvo_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    $<$<BOOL:${HALVO_WARNINGS_AS_ERRORS}>:-Werror>)

function(halvo_warnings target)
  target_link_libraries(${target} PRIVATE halvo_warnings)
endfunction()

# What every Windows translation unit that includes <windows.h> is compiled with: the wide (UTF-16)
# API, the lean header, no min/max macros.
set(HALVO_WIN32_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
