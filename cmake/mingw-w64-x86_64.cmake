# Cross build for 64-bit Windows with MinGW-w64 (the windows preset):
#   cmake --preset windows && cmake --build --preset windows -j
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVREL_MINGW_PREFIX x86_64-w64-mingw32)

# Prefer the compilers with the POSIX thread model where the system ships
# both (Debian's plain names default to the win32 model): only they have
# std::mutex and std::thread, which GoogleTest and the stand-in host use.
# With -static the thread library ends up inside the .exe, not beside it.
find_program(KOVREL_MINGW_CC NAMES ${KOVREL_MINGW_PREFIX}-gcc-posix
             ${KOVREL_MINGW_PREFIX}-gcc REQUIRED)
find_program(KOVREL_MINGW_CXX NAMES ${KOVREL_MINGW_PREFIX}-g++-posix
             ${KOVREL_MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${KOVREL_MINGW_CC})
set(CMAKE_CXX_COMPILER ${KOVREL_MINGW_CXX})
# The resource compiler for the version resource and the manifest.
find_program(KOVREL_MINGW_RC NAMES ${KOVREL_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_RC_COMPILER ${KOVREL_MINGW_RC})

# Headers and libraries come from the target's sysroot only; programs that
# run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KOVREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
