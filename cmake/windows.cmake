# The Windows build: where its programs go, how they run under Wine, and how
# they link. The DLL itself is src/CMakeLists.txt's.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Windows programs of this build run under Wine, in a prefix of the build's
# own, through one runner that also decides whether a run passed: wine-run
# for every program, "wine-run --googletest" for the test programs, whose
# cases gtest_discover_tests lists through it.
set(MORVALIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(MORVALIN_WINE_SERVER ${CMAKE_BINARY_DIR}/wine-server)
set(MORVALIN_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/wine-server.in ${CMAKE_BINARY_DIR}/wine-server @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVALIN_WINE_RUN})

# Test programs, examples and the benchmark are ordinary Windows programs,
# linked statically so that no mingw DLL is needed where they run.
set(MORVALIN_WINDOWS_PROGRAM_LINK_OPTIONS -static)
include(${CMAKE_CURRENT_LIST_DIR}/windows_dll.cmake)
