# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers. The posix thread model is the
# one whose libstdc++ has std::thread and std::mutex; its winpthread is linked statically below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVO_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the MinGW sysroot only, never from the Linux host.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows binary carries its own libgcc, libstdc++ and winpthread, so that it imports
# system DLLs only and runs on a machine (or a Wine prefix) without a MinGW runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a private prefix inside the build tree (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
