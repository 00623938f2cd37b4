# What a host builds against: the two import libraries, the public header, the
# CMake package, and the release archive that holds them with the DLL.

# The linker's own import library (--out-implib) records the exports under the
# names they have after --kill-at, "_CharUpperA", while a stdcall caller asks
# for "_CharUpperA@4" and never finds them. So it is kept out of the way, and
# the import libraries that hosts link are made from the .def instead, where
# each decorated symbol is mapped to its undecorated export.
set_target_properties(morvalin morvalin_bridge PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linker-implib)

find_program(MORVALIN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT MORVALIN_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool not found: it makes lib/morvalin.lib (Debian package: llvm)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# morvalin_import_libraries(TARGET DEF DLL STEM): the target that makes both
# import libraries of DLL from DEF, lib/libSTEM.dll.a and lib/STEM.lib.
#  - GNU format, for mingw-w64 gcc and clang: __imp__CharUpperA@4 and the
#    thunk _CharUpperA@4, both importing the name CharUpperA. dlltool names
#    the archive members after the output path, so it runs where the library
#    goes and gets a bare file name.
#  - Short import format, for link.exe and lld-link: each member says "strip
#    the underscore and the @n" (IMPORT_NAME_UNDECORATE), so _CharUpperA@4
#    imports CharUpperA.
function(morvalin_import_libraries target def dll stem)
    set(gnu ${CMAKE_BINARY_DIR}/lib/lib${stem}.dll.a)
    set(msvc ${CMAKE_BINARY_DIR}/lib/${stem}.lib)
    add_custom_command(OUTPUT ${gnu}
        COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --dllname ${dll} --output-lib lib${stem}.dll.a
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
        DEPENDS ${def}
        COMMENT "GNU import library lib/lib${stem}.dll.a"
        VERBATIM)
    add_custom_command(OUTPUT ${msvc}
        COMMAND ${MORVALIN_LLVM_DLLTOOL} -m i386 -k -d ${def} -l ${msvc}
        DEPENDS ${def}
        COMMENT "MSVC-style import library lib/${stem}.lib"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${gnu} ${msvc})
endfunction()

set(MORVALIN_GNU_IMPLIB ${CMAKE_BINARY_DIR}/lib/libmorvalin.dll.a)
set(MORVALIN_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvalin.lib)
morvalin_import_libraries(morvalin_import_libraries ${MORVALIN_DEF} morvalin.dll morvalin)
set(MORVALIN_BRIDGE_GNU_IMPLIB ${CMAKE_BINARY_DIR}/lib/libmorvalin-bridge.dll.a)
set(MORVALIN_BRIDGE_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvalin-bridge.lib)
morvalin_import_libraries(morvalin_bridge_import_libraries ${MORVALIN_BRIDGE_IMPLIB_DEF} morvalin-bridge.dll
    morvalin-bridge)

# In this build, a host binds at load time by linking morvalin_imports: the
# GNU import library, ahead of the system libraries on the link line, and the
# public header. morvalin_bridge_imports binds it to the bridge instead, as
# a bound program is: the bridge's import library first, then morvalin.dll's
# for GetANSICharset.
add_library(morvalin_imports INTERFACE)
target_link_libraries(morvalin_imports INTERFACE ${MORVALIN_GNU_IMPLIB})
target_include_directories(morvalin_imports INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_dependencies(morvalin_imports morvalin morvalin_import_libraries)
add_library(morvalin_bridge_imports INTERFACE)
target_link_libraries(morvalin_bridge_imports INTERFACE ${MORVALIN_BRIDGE_GNU_IMPLIB} morvalin_imports)
add_dependencies(morvalin_bridge_imports morvalin_bridge morvalin_bridge_import_libraries)

# The install tree.
# The DLLs as the build made them, or with --strip (and in the release
# archive) the stripped DLLs that the build made beside them: stripping at
# install time would leave the debug link where it was and stamp the time
# into the header (cmake/windows_dll.cmake). Each names its .debug file,
# installed beside it. These files are the component "dll", which a test
# installs alone.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(morvalin_dlls \"${MORVALIN_STRIPPED_DLL}\" \"${MORVALIN_STRIPPED_BRIDGE}\")
    else()
        set(morvalin_dlls \"$<TARGET_FILE:morvalin>\" \"$<TARGET_FILE:morvalin_bridge>\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\" TYPE SHARED_LIBRARY FILES \${morvalin_dlls})
    " COMPONENT dll)
install(FILES ${CMAKE_BINARY_DIR}/bin/morvalin.dll.debug ${CMAKE_BINARY_DIR}/bin/morvalin-bridge.dll.debug
    DESTINATION bin COMPONENT dll)
install(FILES ${PROJECT_SOURCE_DIR}/include/langfunc.h DESTINATION include)
install(FILES ${MORVALIN_GNU_IMPLIB} ${MORVALIN_MSVC_IMPLIB} ${MORVALIN_BRIDGE_GNU_IMPLIB} ${MORVALIN_BRIDGE_MSVC_IMPLIB}
    DESTINATION lib)

include(CMakePackageConfigHelpers)
configure_file(${PROJECT_SOURCE_DIR}/cmake/morvalinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/morvalinConfig.cmake @ONLY)
# The version check also refuses a 64-bit consumer: the DLL is 32-bit only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/morvalinConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
# With the toolchain file of this build, which a host's cross build can
# take as it stands (the README's command names it there).
install(FILES ${CMAKE_BINARY_DIR}/package/morvalinConfig.cmake
              ${CMAKE_BINARY_DIR}/package/morvalinConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake
        DESTINATION lib/cmake/morvalin)
# pkg-config's files, for makefiles, meson and autotools: -lmorvalin takes
# lib/libmorvalin.dll.a; morvalin-bridge adds -lmorvalin-bridge ahead of it.
foreach(pc morvalin morvalin-bridge)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc DESTINATION lib/pkgconfig)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

# The release archive: the install tree in a ZIP.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvalin)
set(CPACK_PACKAGE_VENDOR "The Morvalin developers")
set(CPACK_PACKAGE_FILE_NAME morvalin-${PROJECT_VERSION}-win32)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
# Into the build tree, wherever cpack is run from.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
# Every entry with the date of this version in CHANGELOG.md ("## 1.0.0 -
# 2026-12-23"), so that the same commit packs the same archive.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_heading REGEX "^## ${PROJECT_VERSION} - [0-9]+-[0-9]+-[0-9]+$")
string(REGEX REPLACE "^.* - " "" CPACK_MORVALIN_RELEASE_DATE "${release_heading}")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_archive.cmake)
include(CPack)
