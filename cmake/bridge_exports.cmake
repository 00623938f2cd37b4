# The bridge's exports, read from bridge/exports.inc, their one list, after
# cmake/exports.cmake has read the library's, into
#   MORVALIN_BRIDGE_NAMES       every name, in the order of the ordinals
#   MORVALIN_BRIDGE_EXPORTS     the same, each as NAME:user32 or NAME:kernel32
#   MORVALIN_BRIDGE_BYTES_<name> each name's argument bytes
#   MORVALIN_BRIDGE_DEF         the module-definition file of the DLL's link
#   MORVALIN_BRIDGE_IMPLIB_DEF  the one that its import libraries are made from
#
# The rows are read as cmake/exports.cmake reads the library's, with the same
# strictness, and held against the library's: a FORWARD or WRAP row names one
# of the library's shared names with its argument bytes and system DLL, a
# BRIDGE row names none of the library's exports, and each of the library's
# shared names has a FORWARD or WRAP row, so that the bridge answers every
# name that a program bound directly to morvalin.dll takes from it.

# The folder that holds the list, for the builds that include it by name.
set(MORVALIN_BRIDGE_EXPORTS_DIR ${PROJECT_SOURCE_DIR}/bridge)
set(list_file ${MORVALIN_BRIDGE_EXPORTS_DIR}/exports.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})

# The module that the forwarders name: morvalin.dll without its extension.
set(forward_module morvalin)

file(STRINGS ${list_file} lines)
set(MORVALIN_BRIDGE_NAMES "")
set(MORVALIN_BRIDGE_EXPORTS "")
set(link_rows "")
set(implib_rows "")
set(ordinal 0)
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^//" OR line STREQUAL "#undef MORVALIN_BRIDGE_EXPORT")
        continue()
    endif()
    if(NOT line MATCHES
       "^MORVALIN_BRIDGE_EXPORT\\(([0-9]+), ([A-Za-z][A-Za-z0-9]*), ([0-9]+), (USER32|KERNEL32), (FORWARD|WRAP|BRIDGE)\\)$")
        message(FATAL_ERROR "bridge/exports.inc: not a row of the export list: ${line}")
    endif()
    set(name ${CMAKE_MATCH_2})
    set(bytes ${CMAKE_MATCH_3})
    string(TOLOWER ${CMAKE_MATCH_4} dll)
    set(answer ${CMAKE_MATCH_5})
    morvalin_next_export_row(bridge/exports.inc ${name} ${CMAKE_MATCH_1} ordinal MORVALIN_BRIDGE_NAMES)
    if(answer STREQUAL "BRIDGE")
        if(name IN_LIST MORVALIN_EXPORT_NAMES)
            message(FATAL_ERROR "bridge/exports.inc: ${name} is morvalin.dll's too: FORWARD or WRAP, not BRIDGE")
        endif()
    elseif(NOT "${MORVALIN_EXPORT_DLL_${name}}" STREQUAL dll OR NOT "${MORVALIN_EXPORT_BYTES_${name}}" STREQUAL bytes)
        message(FATAL_ERROR "bridge/exports.inc: ${name} (${bytes} bytes, ${dll}) is no shared name of "
                            "src/exports.inc with those argument bytes and that DLL")
    endif()
    list(APPEND MORVALIN_BRIDGE_NAMES ${name})
    list(APPEND MORVALIN_BRIDGE_EXPORTS ${name}:${dll})
    set(MORVALIN_BRIDGE_BYTES_${name} ${bytes})
    # The link: a forwarder names its target, code is named decorated, as a
    # stdcall symbol is, and the link strips the @n (--kill-at). The import
    # libraries name every export decorated, forwarders included, so that a
    # stdcall caller's _Name@n finds it.
    if(answer STREQUAL "FORWARD")
        list(APPEND link_rows "${name} = ${forward_module}.${name}@${ordinal}")
    else()
        list(APPEND link_rows "${name}@${bytes}@${ordinal}")
    endif()
    list(APPEND implib_rows "${name}@${bytes}@${ordinal}")
endforeach()
if(ordinal EQUAL 0)
    message(FATAL_ERROR "bridge/exports.inc: no row")
endif()
foreach(shared IN LISTS MORVALIN_SHARED_EXPORTS)
    string(REGEX REPLACE ":.*" "" name ${shared})
    if(NOT name IN_LIST MORVALIN_BRIDGE_NAMES)
        message(FATAL_ERROR "bridge/exports.inc: no row for ${name}, which morvalin.dll shares with the system")
    endif()
endforeach()

# morvalin_bridge_def_text(OUT TITLE ROWS...): the .def of morvalin-bridge.dll
# with one line for each row, "ENTRY@ORDINAL".
function(morvalin_bridge_def_text out title)
    set(text "; Written from bridge/exports.inc by cmake/bridge_exports.cmake: edit the list, not this file.\n")
    string(APPEND text "; ${title}\nLIBRARY \"morvalin-bridge.dll\"\nEXPORTS\n")
    foreach(row IN LISTS ARGN)
        string(REGEX REPLACE "@([0-9]+)$" " @\\1" row "${row}")
        string(APPEND text "    ${row}\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

morvalin_bridge_def_text(link_text
    "The export directory of the bridge: forwarders to morvalin.dll and the bridge's own code." ${link_rows})
set(MORVALIN_BRIDGE_DEF ${CMAKE_BINARY_DIR}/morvalin-bridge.def)
morvalin_write_if_changed(${MORVALIN_BRIDGE_DEF} "${link_text}")
morvalin_bridge_def_text(implib_text
    "The bridge's import libraries: every export by its decorated stdcall name." ${implib_rows})
set(MORVALIN_BRIDGE_IMPLIB_DEF ${CMAKE_BINARY_DIR}/morvalin-bridge-implib.def)
morvalin_write_if_changed(${MORVALIN_BRIDGE_IMPLIB_DEF} "${implib_text}")
