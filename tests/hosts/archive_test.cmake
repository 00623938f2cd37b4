# Makes the release archive with CPack and checks that it holds the install
# tree, the README and the licence; that its DLL is stripped and names, in its
# .gnu_debuglink, the debug file beside it, which holds the debug information.
#   -DCPACK= -DBUILD_DIR= -DWORK_DIR= -DOBJDUMP=
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc})")
endif()
file(GLOB archives ${WORK_DIR}/*.zip)
list(LENGTH archives count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one ZIP archive in ${WORK_DIR}, found: ${archives}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${archives}")
endif()
message("${archives}:\n${listing}")

set(missing "")
foreach(entry bin/morvalin.dll bin/morvalin.dll.debug bin/morvalin-bind.exe include/langfunc.h lib/libmorvalin.dll.a
        lib/morvalin.lib
        lib/cmake/morvalin/morvalinConfig.cmake lib/cmake/morvalin/morvalinConfigVersion.cmake lib/pkgconfig/morvalin.pc
        README.md LICENSE)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${entry}")
    if(NOT listing MATCHES "(^|\n)([^/\n]+/)?${pattern}(\n|$)")
        string(APPEND missing " ${entry}")
    endif()
endforeach()
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "the archive lacks:${missing}")
endif()

# The DLL and its debug file, as they come out of the archive.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${archives}")
endif()
file(GLOB_RECURSE dll ${unpacked}/*/bin/morvalin.dll)
file(GLOB_RECURSE debug ${unpacked}/*/bin/morvalin.dll.debug)
execute_process(COMMAND ${OBJDUMP} -h ${dll} OUTPUT_VARIABLE dll_sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${dll} failed")
endif()
if(dll_sections MATCHES "\\.debug_")
    message(FATAL_ERROR "the archive's DLL is not stripped:\n${dll_sections}")
endif()
# The dump shows the name 16 bytes a line: "morvalin.dll.deb" and then "ug".
execute_process(COMMAND ${OBJDUMP} -s -j .gnu_debuglink ${dll} OUTPUT_VARIABLE link RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT link MATCHES "morvalin\\.dll\\.deb")
    message(FATAL_ERROR "the archive's DLL has no .gnu_debuglink naming morvalin.dll.debug:\n${link}")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${debug} OUTPUT_VARIABLE debug_sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT debug_sections MATCHES "\\.debug_info")
    message(FATAL_ERROR "morvalin.dll.debug holds no debug information:\n${debug_sections}")
endif()
file(SIZE ${dll} size)
message("bin/morvalin.dll in the archive: ${size} bytes, stripped, with its debug link")
