# morvalin.dll: a 32-bit PE DLL that imports only KERNEL32.dll. No C runtime,
# no start-up code, no static constructors, no TLS; ASLR and DEP stay on.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_library(morvalin SHARED
    ${MORVALIN_CORE_SOURCES}
    src/dllmain.cpp
    src/platform/win32.cpp
    src/morvalin.def)
set_target_properties(morvalin PROPERTIES PREFIX "" OUTPUT_NAME morvalin)
target_include_directories(morvalin PRIVATE src)
target_compile_definitions(morvalin PRIVATE WIN32_LEAN_AND_MEAN
    # <windows.h> then declares kernel32's and user32's functions without
    # dllimport, so that each export is defined against the SDK's own
    # declaration of its name.
    _KERNEL32_ _USER32_)
target_link_libraries(morvalin PRIVATE morvalin_warnings)
# Optimisation and debug information come from CMAKE_BUILD_TYPE.
target_compile_options(morvalin PRIVATE
    # Any 32-bit x86 processor from the Pentium Pro on, scheduled for today's
    # (-march alone would tune for the Pentium Pro too). The SSE2 kernels are
    # compiled for SSE2 by an attribute of their own and chosen at the call.
    -march=i686 -mtune=generic
    # Callers keep the stack 4-byte aligned only (MSVC's code does), so a
    # function that wants 16-byte aligned stack slots realigns its own.
    -mincoming-stack-boundary=2
    -ffreestanding               # no hosted library behind the code
    -fno-tree-loop-distribute-patterns  # no memcpy or memset calls made out of loops
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics)
target_link_options(morvalin PRIVATE
    -nostdlib
    -Wl,--kill-at                # export the names without their @n suffix
    -Wl,--entry,_DllMain@12
    -Wl,--dynamicbase -Wl,--nxcompat
    -Wl,--no-insert-timestamp)
target_link_libraries(morvalin PRIVATE kernel32)

# The debug information goes to bin/morvalin.dll.debug, which the DLL names in
# its .gnu_debuglink section, so that a DLL stripped at install (cmake
# --install --strip, and the release archive) can still be read with it.
add_custom_command(TARGET morvalin POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:morvalin> morvalin.dll.debug
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=morvalin.dll.debug $<TARGET_FILE_NAME:morvalin>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:morvalin>
    BYPRODUCTS ${CMAKE_BINARY_DIR}/bin/morvalin.dll.debug
    COMMENT "Debug file bin/morvalin.dll.debug"
    VERBATIM)

# The VERSIONINFO resource, compiled in a target of its own so that none of the
# C++ options above reach windres.
enable_language(RC)
configure_file(src/version.rc.in ${CMAKE_BINARY_DIR}/version.rc @ONLY)
add_library(morvalin_version OBJECT ${CMAKE_BINARY_DIR}/version.rc)
target_sources(morvalin PRIVATE $<TARGET_OBJECTS:morvalin_version>)

# Windows programs of this build run under Wine, in a prefix of the build's own.
set(MORVALIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/wine-server.in ${CMAKE_BINARY_DIR}/wine-server @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# Test programs, examples and the benchmark are ordinary Windows programs,
# linked statically so that no mingw DLL is needed where they run.
set(MORVALIN_WINDOWS_PROGRAM_LINK_OPTIONS -static)
