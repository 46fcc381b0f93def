# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-win32).
# Used for the Win32 code's tests, which then run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELORIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELORIN_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PELORIN_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${PELORIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELORIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets `ctest` in a cross build start Windows programs through Wine.
find_program(PELORIN_WINE wine)
if(PELORIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORIN_WINE})
endif()
