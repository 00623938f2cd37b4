# Installs this build to a fresh prefix, configures and builds the external
# host project in cmake_consumer/ against it with find_package(morvalin), and
# runs its hosts under Wine: one bound to morvalin.dll, one through the bridge.
# The cross build takes the toolchain file that the install tree (and so the
# archive) carries, as the README tells a user to.
#   -DBUILD_DIR= -DWORK_DIR= -DCONSUMER_SOURCE= -DGENERATOR= -DWINE_RUN=
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message("${out}")
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${rc}): ${command}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The toolchain file searches packages only below its sysroot, so the package
# is named by its directory, as a cross-building user would.
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${prefix}/lib/cmake/morvalin/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release
    -Dmorvalin_DIR=${prefix}/lib/cmake/morvalin)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
foreach(dll morvalin.dll morvalin-bridge.dll)
    if(NOT EXISTS ${WORK_DIR}/build/${dll})
        message(FATAL_ERROR "$<TARGET_RUNTIME_DLLS:...> did not bring ${dll} beside the programs")
    endif()
endforeach()

foreach(program consumer bridged_consumer)
    execute_process(COMMAND ${WINE_RUN} ${WORK_DIR}/build/${program}.exe RESULT_VARIABLE rc OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    message("${out}")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${program}: all calls answered")
        message(FATAL_ERROR "${program}.exe failed (${rc})")
    endif()
endforeach()
