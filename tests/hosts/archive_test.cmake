# Makes the release archive with CPack and checks that it holds the install
# tree, the README and the licence.
#   -DCPACK= -DBUILD_DIR= -DWORK_DIR=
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
foreach(entry bin/morvalin.dll bin/morvalin-bind.exe include/langfunc.h lib/libmorvalin.dll.a lib/morvalin.lib
        lib/cmake/morvalin/morvalinConfig.cmake lib/cmake/morvalin/morvalinConfigVersion.cmake
        README.md LICENSE)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${entry}")
    if(NOT listing MATCHES "(^|\n)([^/\n]+/)?${pattern}(\n|$)")
        string(APPEND missing " ${entry}")
    endif()
endforeach()
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "the archive lacks:${missing}")
endif()
