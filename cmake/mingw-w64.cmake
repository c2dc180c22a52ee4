# Cross-compiles for 64-bit Windows with MinGW-w64's posix thread model (std::thread needs it), links
# everything statically, and runs what it builds under Wine (CTest and test discovery go through it).
#   ZENTO_MINGW_PREFIX  the prefix of the cross-built libraries (scripts/build-windows-deps prints it)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zento_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zento_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zento_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${zento_triple}-windres)
find_program(CMAKE_AR ${zento_triple}-ar REQUIRED)
find_program(CMAKE_RANLIB ${zento_triple}-ranlib REQUIRED)

# try_compile projects see the prefix through the environment.
if(ZENTO_MINGW_PREFIX)
    set(ENV{ZENTO_MINGW_PREFIX} "${ZENTO_MINGW_PREFIX}")
elseif(DEFINED ENV{ZENTO_MINGW_PREFIX})
    set(ZENTO_MINGW_PREFIX "$ENV{ZENTO_MINGW_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${zento_triple} ${ZENTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The sysroot's zlib comes with an import library too; a static link wants the archive.
set(ZLIB_USE_STATIC_LIBS ON)

if(ZENTO_MINGW_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${ZENTO_MINGW_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# Every function and object in a section of its own, so that the link drops what nothing reaches.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")

# Debian's wine64 loader, without the wrapper's complaint about a missing 32-bit Wine.
find_program(ZENTO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZENTO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTO_WINE})
endif()
