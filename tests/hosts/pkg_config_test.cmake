# Builds a host from the unpacked release archive, moved to another folder,
# with nothing but what pkg-config makes of its morvalin.pc: the load-time
# example compiled and linked with `pkg-config --cflags --libs morvalin`, then
# run under Wine beside the archive's DLL; the same with the README's own
# commands, run as they stand, whose flags are plain folders of the moved
# tree; and a host bound through the bridge with `pkg-config --cflags --libs
# morvalin-bridge`, beside both DLLs.
#   -DUNPACKED= -DPKG_CONFIG= -DCC= -DCXX= -DHOST_SOURCE= -DBRIDGE_HOST_SOURCE= -DEXPECTED= -DCHECK_OUTPUT=
#   -DWINE_RUN= -DWORK_DIR= -DVERSION= -DREADME=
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

# run_host(PROGRAM HOW): PROGRAM under Wine beside the tree's DLL, printing
# what the example prints.
function(run_host program how)
    get_filename_component(folder ${program} DIRECTORY)
    file(COPY ${moved}/bin/morvalin.dll DESTINATION ${folder})
    execute_process(COMMAND ${CMAKE_COMMAND} -DWINE_RUN=${WINE_RUN} -DPROGRAM=${program} -DEXPECTED=${EXPECTED}
                            -P ${CHECK_OUTPUT}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the host built ${how} failed under Wine")
    endif()
endfunction()
run_host(${host} "with pkg-config's flags")

# The README's commands, with the moved tree for <unpacked>, the host for
# app.c: pkg-config as Debian 12 has it, and the cross compiler's plain name.
file(READ ${README} readme)
set(commands "")
string(FIND "${readme}" "- pkg-config (makefiles" at)
if(NOT at EQUAL -1)
    string(SUBSTRING "${readme}" ${at} -1 readme)
    string(FIND "${readme}" "  ```sh\n" at)
    math(EXPR at "${at} + 8")
    string(SUBSTRING "${readme}" ${at} -1 readme)
    string(FIND "${readme}" "  ```\n" end)
    string(SUBSTRING "${readme}" 0 ${end} commands)
endif()
if(NOT commands MATCHES "pkg-config")
    message(FATAL_ERROR "no pkg-config commands found in ${README}")
endif()
string(REPLACE "<unpacked>" "${moved}" commands "${commands}")
string(REPLACE "app.c" "${HOST_SOURCE}" commands "${commands}")
set(readme_host ${WORK_DIR}/readme/app.exe)
file(MAKE_DIRECTORY ${WORK_DIR}/readme)
file(WRITE ${WORK_DIR}/readme/commands.sh "set -eux\nunset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR\n${commands}")
execute_process(COMMAND sh ${WORK_DIR}/readme/commands.sh WORKING_DIRECTORY ${WORK_DIR}/readme
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("the README's commands:\n${out}")
if(NOT rc EQUAL 0 OR NOT EXISTS ${readme_host})
    message(FATAL_ERROR "the README's pkg-config commands fail (${rc})")
endif()
run_host(${readme_host} "by the README's commands")
# Its flags, as the README asks for them: plain folders, no "..".
pkg_config(flags morvalin --define-prefix --cflags --libs)
if(NOT flags STREQUAL "-I${moved}/include -L${moved}/lib -lmorvalin")
    message(FATAL_ERROR "pkg-config --define-prefix gives '${flags}', not the plain folders of ${moved}")
endif()
message("pkg-config --define-prefix --cflags --libs morvalin: ${flags}")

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
