# Cross build for 32-bit Windows with mingw-w64. The -posix variants of the
# compilers carry C++ threads, which the tests and the benchmark use, so they
# are taken where the distribution has them (Debian, Ubuntu); elsewhere the
# plain names, which are then expected to be posix-threaded already (Fedora's
# and Arch's are). The DLL itself links against no C or C++ runtime at all.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MINGW_TRIPLE i686-w64-mingw32)
find_program(MORVALIN_MINGW_CC NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc REQUIRED)
find_program(MORVALIN_MINGW_CXX NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++ REQUIRED)
find_program(MORVALIN_MINGW_WINDRES NAMES ${MINGW_TRIPLE}-windres REQUIRED)
find_program(MORVALIN_MINGW_DLLTOOL NAMES ${MINGW_TRIPLE}-dlltool REQUIRED)
set(CMAKE_C_COMPILER ${MORVALIN_MINGW_CC})
set(CMAKE_CXX_COMPILER ${MORVALIN_MINGW_CXX})
set(CMAKE_RC_COMPILER ${MORVALIN_MINGW_WINDRES})
set(CMAKE_DLLTOOL ${MORVALIN_MINGW_DLLTOOL})

# Where the mingw-w64 headers and libraries live: Debian's and Arch's place,
# and Fedora's.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} /usr/${MINGW_TRIPLE}/sys-root/mingw)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
