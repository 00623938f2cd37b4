# The DLL's exports, read from src/exports.inc, their one list, into
#   MORVALIN_EXPORT_NAMES    every name, in the order of the ordinals
#   MORVALIN_SHARED_EXPORTS  the names that the system has too, in the same
#                            order, each as NAME:user32 or NAME:kernel32
#   MORVALIN_DEF             the module-definition file written from them
#   MORVALIN_EXPORT_BYTES_<name>, MORVALIN_EXPORT_DLL_<name>
#                            each name's argument bytes, and user32, kernel32
#                            or own (the bridge's list is held against them)
#
# The .def is written here, at configure time, rather than by running the
# preprocessor over the list at build time: CMake needs the names anyway (the
# host and binding tests take them), the file then exists before anything is
# built, and it is one plain step with no compiler of either build behind it.
# An edit of the list configures again. Each line of the list must be a
# comment, a well-formed row or the closing #undef, and the ordinals must run
# 1, 2, 3... in order, so that this reading and the C preprocessor's cannot
# part ways unnoticed.

# morvalin_next_export_row(LIST NAME GIVEN ORDINAL NAMES): the checks that
# every row of an export list passes: the next ordinal in ORDINAL (counted up
# here) must be GIVEN, and NAME must not be among NAMES yet.
macro(morvalin_next_export_row list name given ordinal names)
    math(EXPR ${ordinal} "${${ordinal}} + 1")
    if(NOT ${given} EQUAL ${${ordinal}})
        message(FATAL_ERROR "${list}: ${name} has ordinal ${given}, not ${${ordinal}}: "
                            "the ordinals run from 1, in the order of the rows")
    endif()
    if(${name} IN_LIST ${names})
        message(FATAL_ERROR "${list}: ${name} has two rows")
    endif()
endmacro()

# The folder that holds the list, for the builds that include it by name.
set(MORVALIN_EXPORTS_DIR ${PROJECT_SOURCE_DIR}/src)
set(list_file ${MORVALIN_EXPORTS_DIR}/exports.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})

file(STRINGS ${list_file} lines)
set(MORVALIN_EXPORT_NAMES "")
set(MORVALIN_SHARED_EXPORTS "")
set(decorated_names "")
set(ordinal 0)
set(width 0)
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^//" OR line STREQUAL "#undef MORVALIN_EXPORT")
        continue()
    endif()
    if(NOT line MATCHES "^MORVALIN_EXPORT\\(([0-9]+), ([A-Za-z][A-Za-z0-9]*), ([0-9]+), (USER32|KERNEL32|OWN)\\)$")
        message(FATAL_ERROR "src/exports.inc: not a row of the export list: ${line}")
    endif()
    set(name ${CMAKE_MATCH_2})
    set(bytes ${CMAKE_MATCH_3})
    set(dll ${CMAKE_MATCH_4})
    morvalin_next_export_row(src/exports.inc ${name} ${CMAKE_MATCH_1} ordinal MORVALIN_EXPORT_NAMES)
    list(APPEND MORVALIN_EXPORT_NAMES ${name})
    string(TOLOWER ${dll} dll)
    set(MORVALIN_EXPORT_BYTES_${name} ${bytes})
    set(MORVALIN_EXPORT_DLL_${name} ${dll})
    if(NOT dll STREQUAL "own")
        list(APPEND MORVALIN_SHARED_EXPORTS ${name}:${dll})
    endif()
    list(APPEND decorated_names ${name}@${bytes})
    string(LENGTH ${name}@${bytes} length)
    if(length GREATER width)
        set(width ${length})
    endif()
endforeach()
if(ordinal EQUAL 0)
    message(FATAL_ERROR "src/exports.inc: no row")
endif()

# The .def names each export decorated, as a stdcall symbol is, and the link
# strips the @n (--kill-at), so that it is exported as the system's functions
# are. The import libraries are made from the same file.
set(def_text "; Written from src/exports.inc by cmake/exports.cmake: edit the list, not this file.\n")
string(APPEND def_text "; The export directory of morvalin.dll: ordinal base 1, ${ordinal} names at\n")
string(APPEND def_text "; ordinals 1 to ${ordinal}. The linker strips the @n suffix (--kill-at), so every name\n")
string(APPEND def_text "; is exported undecorated, as the system's own functions are.\n")
string(APPEND def_text "LIBRARY \"morvalin.dll\"\nEXPORTS\n")
set(ordinal 0)
foreach(decorated IN LISTS decorated_names)
    math(EXPR ordinal "${ordinal} + 1")
    string(LENGTH ${decorated} length)
    math(EXPR padding "${width} + 3 - ${length}")
    string(REPEAT " " ${padding} spaces)
    string(APPEND def_text "    ${decorated}${spaces}@${ordinal}\n")
endforeach()
set(MORVALIN_DEF ${CMAKE_BINARY_DIR}/morvalin.def)

# morvalin_write_if_changed(PATH TEXT): writes TEXT to PATH only when it
# differs from what PATH holds, so that configuring again relinks nothing.
function(morvalin_write_if_changed path text)
    set(old_text "")
    if(EXISTS ${path})
        file(READ ${path} old_text)
    endif()
    if(NOT old_text STREQUAL text)
        file(WRITE ${path} "${text}")
    endif()
endfunction()
morvalin_write_if_changed(${MORVALIN_DEF} "${def_text}")
