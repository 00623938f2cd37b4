# What a host builds against: the two import libraries, the public header, the
# CMake package, and the release archive that holds them with the DLL.

# The linker's own import library (--out-implib) records the exports under the
# names they have after --kill-at, "_CharUpperA", while a stdcall caller asks
# for "_CharUpperA@4" and never finds them. So it is kept out of the way, and
# the import libraries that hosts link are made from the .def instead, where
# each decorated symbol is mapped to its undecorated export.
set_target_properties(morvalin PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linker-implib)

find_program(MORVALIN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT MORVALIN_LLVM_DLLTOOL)
    message(FATAL_ERROR "llvm-dlltool not found: it makes lib/morvalin.lib (Debian package: llvm)")
endif()

set(MORVALIN_GNU_IMPLIB ${CMAKE_BINARY_DIR}/lib/libmorvalin.dll.a)
set(MORVALIN_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/morvalin.lib)

# GNU format, for mingw-w64 gcc and clang: __imp__CharUpperA@4 and the thunk
# _CharUpperA@4, both importing the name CharUpperA.
# dlltool names the archive members after the output path, so it runs where
# the library goes and gets a bare file name.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
add_custom_command(OUTPUT ${MORVALIN_GNU_IMPLIB}
    COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${MORVALIN_DEF} --dllname morvalin.dll
            --output-lib libmorvalin.dll.a
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    DEPENDS ${MORVALIN_DEF}
    COMMENT "GNU import library lib/libmorvalin.dll.a"
    VERBATIM)
# Short import format, for link.exe and lld-link: each member says "strip the
# underscore and the @n" (IMPORT_NAME_UNDECORATE), so _CharUpperA@4 imports
# CharUpperA.
add_custom_command(OUTPUT ${MORVALIN_MSVC_IMPLIB}
    COMMAND ${MORVALIN_LLVM_DLLTOOL} -m i386 -k -d ${MORVALIN_DEF} -l ${MORVALIN_MSVC_IMPLIB}
    DEPENDS ${MORVALIN_DEF}
    COMMENT "MSVC-style import library lib/morvalin.lib"
    VERBATIM)
add_custom_target(morvalin_import_libraries ALL DEPENDS ${MORVALIN_GNU_IMPLIB} ${MORVALIN_MSVC_IMPLIB})

# In this build, a host binds at load time by linking morvalin_imports: the
# GNU import library, ahead of the system libraries on the link line, and the
# public header.
add_library(morvalin_imports INTERFACE)
target_link_libraries(morvalin_imports INTERFACE ${MORVALIN_GNU_IMPLIB})
target_include_directories(morvalin_imports INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_dependencies(morvalin_imports morvalin morvalin_import_libraries)

# The install tree.
# The DLL as the build made it, or with --strip (and in the release archive)
# the stripped DLL that the build made beside it: stripping at install time
# would leave the debug link where it was and stamp the time into the header
# (src/CMakeLists.txt). Both name morvalin.dll.debug, installed beside them.
# The two files are the component "dll", which a test installs alone.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(morvalin_dll \"${MORVALIN_STRIPPED_DLL}\")
    else()
        set(morvalin_dll \"$<TARGET_FILE:morvalin>\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\" TYPE SHARED_LIBRARY FILES \"\${morvalin_dll}\")
    " COMPONENT dll)
install(FILES ${CMAKE_BINARY_DIR}/bin/morvalin.dll.debug DESTINATION bin COMPONENT dll)
install(FILES ${PROJECT_SOURCE_DIR}/include/langfunc.h DESTINATION include)
install(FILES ${MORVALIN_GNU_IMPLIB} ${MORVALIN_MSVC_IMPLIB} DESTINATION lib)

include(CMakePackageConfigHelpers)
configure_file(${PROJECT_SOURCE_DIR}/cmake/morvalinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/morvalinConfig.cmake @ONLY)
# The version check also refuses a 64-bit consumer: the DLL is 32-bit only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/morvalinConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/morvalinConfig.cmake
              ${CMAKE_BINARY_DIR}/package/morvalinConfigVersion.cmake
        DESTINATION lib/cmake/morvalin)
# pkg-config's file, for makefiles, meson and autotools: -lmorvalin takes
# lib/libmorvalin.dll.a.
configure_file(${PROJECT_SOURCE_DIR}/cmake/morvalin.pc.in ${CMAKE_BINARY_DIR}/package/morvalin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/morvalin.pc DESTINATION lib/pkgconfig)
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
