# Run by CPack once it has packed the release archive (CPACK_POST_BUILD_SCRIPTS),
# to pack it again so that two builds of one commit give the same bytes:
# every file and folder with one time, the date of the build's version in
# CHANGELOG.md (as the .deb's files have it) or SOURCE_DATE_EPOCH where the
# environment sets it; the entries in the byte order of their names; and no
# extra fields, since CPack's writer keeps each file's change time, which no
# one can set. A component archive, which only the tests make, is left as
# CPack packed it.
if(CPACK_ARCHIVE_COMPONENT_INSTALL)
    return()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(when "@$ENV{SOURCE_DATE_EPOCH}")
elseif(CPACK_MORVALIN_RELEASE_DATE)
    set(when "${CPACK_MORVALIN_RELEASE_DATE} 00:00:00 UTC")
else()
    message(FATAL_ERROR "CHANGELOG.md gives no date for version ${CPACK_PACKAGE_VERSION}, nor does SOURCE_DATE_EPOCH")
endif()
find_program(zip zip REQUIRED)
get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
get_filename_component(staging ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${staging} "${CPACK_TEMPORARY_DIRECTORY}/*")
list(APPEND entries ${top})
list(SORT entries)
execute_process(COMMAND touch -h -d "${when}" ${entries} WORKING_DIRECTORY ${staging} COMMAND_ERROR_IS_FATAL ANY)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE ${archive})
    # Folders with a "/" at their end, as zip names them itself.
    set(names "")
    foreach(entry IN LISTS entries)
        if(IS_DIRECTORY ${staging}/${entry})
            string(APPEND names "${entry}/\n")
        else()
            string(APPEND names "${entry}\n")
        endif()
    endforeach()
    file(WRITE ${staging}/archive-entries.txt "${names}")
    execute_process(COMMAND ${zip} -q -X -9 ${archive} -@ INPUT_FILE ${staging}/archive-entries.txt
        WORKING_DIRECTORY ${staging} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
