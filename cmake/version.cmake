# The project's version, from its one place, the file VERSION at the top of
# the tree, into MORVALIN_VERSION. Read before project() by both projects that
# carry it: the whole tree, and bind/ when it is built as a project of its own.
get_filename_component(version_file ${CMAKE_CURRENT_LIST_DIR}/../VERSION ABSOLUTE)
file(STRINGS ${version_file} MORVALIN_VERSION LIMIT_COUNT 1)
if(NOT MORVALIN_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${version_file}: \"${MORVALIN_VERSION}\" is not MAJOR.MINOR.PATCH")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_file})
