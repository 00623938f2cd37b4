# Builds a host from the unpacked release archive, moved to another folder,
# with nothing but what pkg-config makes of its morvalin.pc: the load-time
# example compiled and linked with `pkg-config --cflags --libs morvalin`, then
# run under Wine beside the archive's DLL; and a host bound through the
# bridge with `pkg-config --cflags --libs morvalin-bridge`, beside both DLLs.
#   -DUNPACKED= -DPKG_CONFIG= -DCC= -DCXX= -DHOST_SOURCE= -DBRIDGE_HOST_SOURCE= -DEXPECTED= -DCHECK_OUTPUT=
#   -DWINE_RUN= -DWORK_DIR= -DVERSION=
file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB pc_files ${UNPACKED}/*/lib/pkgconfig/morvalin.pc)
list(LENGTH pc_files count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one lib/pkgconfig/morvalin.pc under ${UNPACKED}, found: ${pc_files}")
endif()
get_filename_component(tree ${pc_files}/../../.. ABSOLUTE)
set(moved ${WORK_DIR}/elsewhere)
file(COPY ${tree}/ DESTINATION ${moved})

function(pkg_config out package)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
                            PKG_CONFIG_LIBDIR=${moved}/lib/pkgconfig ${PKG_CONFIG} ${ARGN} ${package}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pkg-config ${ARGN} ${package} failed (${rc}): ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(package morvalin morvalin-bridge)
    pkg_config(version ${package} --modversion)
    if(NOT version STREQUAL VERSION)
        message(FATAL_ERROR "${package}.pc says version ${version}, the project ${VERSION}")
    endif()
endforeach()
pkg_config(flags morvalin --cflags --libs)
message("pkg-config --cflags --libs morvalin: ${flags}")
# Every folder that pkg-config names lies in the moved tree, not where the
# archive was unpacked first.
string(FIND "${flags}" "${tree}/" stale)
if(NOT stale EQUAL -1)
    message(FATAL_ERROR "the flags name the tree's first place, ${tree}")
endif()

separate_arguments(flag_list UNIX_COMMAND "${flags}")
set(host ${WORK_DIR}/host/load_time_host.exe)
file(MAKE_DIRECTORY ${WORK_DIR}/host)
execute_process(COMMAND ${CC} ${HOST_SOURCE} ${flag_list} -o ${host}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host does not build with pkg-config's flags (${rc}):\n${out}")
endif()
file(COPY ${moved}/bin/morvalin.dll DESTINATION ${WORK_DIR}/host)

execute_process(COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${WINE_RUN} -DPROGRAM=${host} -DEXPECTED=${EXPECTED}
                        -P ${CHECK_OUTPUT}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host built with pkg-config's flags failed under Wine")
endif()

# Through the bridge: its import library first, so that the names it answers
# are taken from it, then morvalin.dll's for GetANSICharset.
pkg_config(flags morvalin-bridge --cflags --libs)
message("pkg-config --cflags --libs morvalin-bridge: ${flags}")
if(NOT flags MATCHES "-lmorvalin-bridge .*-lmorvalin( |$)")
    message(FATAL_ERROR "the bridge's flags do not put -lmorvalin-bridge before -lmorvalin: ${flags}")
endif()
separate_arguments(flag_list UNIX_COMMAND "${flags}")
set(bridged ${WORK_DIR}/bridged/bridged_host.exe)
file(MAKE_DIRECTORY ${WORK_DIR}/bridged)
execute_process(COMMAND ${CXX} ${BRIDGE_HOST_SOURCE} ${flag_list} -static -o ${bridged}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the bridged host does not build with pkg-config's flags (${rc}):\n${out}")
endif()
file(COPY ${moved}/bin/morvalin.dll ${moved}/bin/morvalin-bridge.dll DESTINATION ${WORK_DIR}/bridged)
execute_process(COMMAND ${WINE_RUN} ${bridged} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "all calls answered through the bridge")
    message(FATAL_ERROR "the host built with the bridge's pkg-config flags failed under Wine (${rc})")
endif()
