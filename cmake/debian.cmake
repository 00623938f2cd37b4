# The Debian package of morvalin-bind, made from this build by
# cmake/debian/make-deb.sh: `cmake --build --preset windows --target deb`
# writes release/morvalin-bind_VERSION_ARCH.deb beside the archive. It needs
# Debian's dpkg-deb and dpkg-shlibdeps (package dpkg-dev); without them there
# is no target.
find_program(MORVALIN_DPKG_DEB dpkg-deb)
find_program(MORVALIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT MORVALIN_DPKG_DEB OR NOT MORVALIN_DPKG_SHLIBDEPS)
    message(STATUS "No dpkg-deb and dpkg-shlibdeps (Debian: dpkg-dev): no Debian package")
    return()
endif()

set(MORVALIN_MAKE_DEB ${PROJECT_SOURCE_DIR}/cmake/debian/make-deb.sh)
add_custom_target(deb
    COMMAND sh ${MORVALIN_MAKE_DEB} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/release
            ${PROJECT_VERSION}
    COMMENT "Debian package release/morvalin-bind_${PROJECT_VERSION}_ARCH.deb"
    VERBATIM)
# The script installs the Linux tool and this build: all that they install
# must be built.
add_dependencies(deb morvalin_bind_host morvalin morvalin-bind morvalin_import_libraries)
