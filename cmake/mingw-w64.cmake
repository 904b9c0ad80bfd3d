# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). Without Qt, programs are linked statically so that they run
# from a folder, on Windows or under Wine, without the compiler's DLLs beside them. With Qt for
# the target (Z9_QT_PREFIX, the install prefix scripts/qt_mingw.sh prints) the desktop program
# is built too, and everything links the compiler's runtime as DLLs: Qt's DLLs use them, and a
# process must hold one C++ runtime only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(Z9_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${Z9_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Z9_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${Z9_MINGW_PREFIX}-windres)

set(Z9_QT_PREFIX "" CACHE PATH "Qt 6 built for x86_64-w64-mingw32 (its install prefix)")
# try_compile projects read this file again and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES Z9_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${Z9_MINGW_PREFIX} ${Z9_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(Z9_QT_PREFIX)
    # Qt's host tools (moc, rcc) are the host's own Qt of the very same version.
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
    # Where the runtime DLLs come from, for the tests under Wine and for the installer.
    set(Z9_MINGW_RUNTIME_DIRS /usr/lib/gcc/${Z9_MINGW_PREFIX}/12-posix /usr/${Z9_MINGW_PREFIX}/lib)
else()
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Test programs run under Wine when it is there; ctest and gtest's discovery use this.
find_program(Z9_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(Z9_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${Z9_WINE})
endif()

# -O2 rather than -O3: this compiler's -O3 inlining gives false -Wrestrict warnings in
# std::string (a known fault of GCC 12).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Release flags")
