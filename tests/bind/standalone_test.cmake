# bind/ as a project of its own, away from the tree it comes from: the
# folder alone (with the version it reads), and the DLL's and the bridge's
# export lists in folders of other names that the build names (and the
# binding benchmark, which it builds too). Without a folder named, the
# configure says which variable names it.
#   -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR=

file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/bind ${SOURCE_DIR}/VERSION DESTINATION ${WORK_DIR}/tree)
file(COPY ${SOURCE_DIR}/cmake/version.cmake DESTINATION ${WORK_DIR}/tree/cmake)
file(COPY ${SOURCE_DIR}/bench/bind_bench.cpp DESTINATION ${WORK_DIR}/tree/bench)
file(COPY ${SOURCE_DIR}/src/exports.inc DESTINATION ${WORK_DIR}/list)
file(COPY ${SOURCE_DIR}/bridge/exports.inc DESTINATION ${WORK_DIR}/bridge-list)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/tree/bind -B ${WORK_DIR}/unnamed -G ${GENERATOR}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "no exports.inc in MORVALIN_EXPORTS_DIR")
    message(FATAL_ERROR "configured without the export list's folder (${rc}): ${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/tree/bind -B ${WORK_DIR}/unnamed-bridge -G ${GENERATOR}
    -DMORVALIN_EXPORTS_DIR=${WORK_DIR}/list RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "no exports.inc in MORVALIN_BRIDGE_EXPORTS_DIR")
    message(FATAL_ERROR "configured without the bridge's list's folder (${rc}): ${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/tree/bind -B ${WORK_DIR}/build -G ${GENERATOR}
    -DMORVALIN_EXPORTS_DIR=${WORK_DIR}/list -DMORVALIN_BRIDGE_EXPORTS_DIR=${WORK_DIR}/bridge-list
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target morvalin-bind COMMAND_ERROR_IS_FATAL ANY
    OUTPUT_QUIET)
execute_process(COMMAND ${WORK_DIR}/build/morvalin-bind --only CharUpperA,lstrcmpA --check ${WORK_DIR}/list/exports.inc
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT err MATCHES "not a PE file")
    message(FATAL_ERROR "the tool built apart does not run (${rc}): ${err}")
endif()
message("bind/ builds apart, its export lists named by MORVALIN_EXPORTS_DIR and MORVALIN_BRIDGE_EXPORTS_DIR")
