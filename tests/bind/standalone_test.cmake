# bind/ as a project of its own, away from the tree it comes from: the
# folder alone (with the version it reads), and the DLL's and the bridge's
# export lists in folders of other names that the build names (and the
# binding benchmark, which it builds too). Without a folder named, the
# configure says which variable names it. Installed, such a tool has no
# DLLs to copy: --copy-dll names the places it looked and writes nothing,
# until morvalin.dll and the bridge are put in one of them.
#   -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -DHOST= -DDLL=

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
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target morvalin-bind morvalin_bind_completions
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND ${WORK_DIR}/build/morvalin-bind --only CharUpperA,lstrcmpA --check ${WORK_DIR}/list/exports.inc
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT err MATCHES "not a PE file")
    message(FATAL_ERROR "the tool built apart does not run (${rc}): ${err}")
endif()
message("bind/ builds apart, its export lists named by MORVALIN_EXPORTS_DIR and MORVALIN_BRIDGE_EXPORTS_DIR")

set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix} COMMAND_ERROR_IS_FATAL ANY
    OUTPUT_QUIET)
execute_process(COMMAND ${prefix}/bin/morvalin-bind ${HOST} -o ${WORK_DIR}/out.exe --copy-dll
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no morvalin.dll at ${prefix}/bin/morvalin.dll or ${prefix}/share/morvalin/morvalin.dll: "
        OR NOT err MATCHES "release archive has it in bin/" OR EXISTS ${WORK_DIR}/out.exe)
    message(FATAL_ERROR "--copy-dll of a tool built apart, with no DLL (${rc}): ${err}")
endif()
message("with no DLL: ${err}")
# DLL stands in for both: a DLL of any name is copied as it is.
file(MAKE_DIRECTORY ${prefix}/share/morvalin)
file(COPY_FILE ${DLL} ${prefix}/share/morvalin/morvalin.dll)
file(COPY_FILE ${DLL} ${prefix}/share/morvalin/morvalin-bridge.dll)
execute_process(COMMAND ${prefix}/bin/morvalin-bind ${HOST} -o ${WORK_DIR}/out.exe --copy-dll
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/morvalin.dll OR NOT EXISTS ${WORK_DIR}/morvalin-bridge.dll)
    message(FATAL_ERROR "--copy-dll with the DLLs in share/morvalin/ (${rc}): ${out}${err}")
endif()
message("bind/ installed apart takes the DLLs from ${prefix}/share/morvalin/")
