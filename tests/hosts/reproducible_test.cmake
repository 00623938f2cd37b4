# Builds morvalin.dll, the bridge and morvalin-bind.exe twice from this
# source tree, in two fresh build trees of different paths (one with a space
# in it), one after the other, and holds the forms a user gets to the same
# bytes: the build tree's DLL, the DLL that cmake --install --strip installs,
# the one in the release archive, and the debug file that all three name; the
# build without AVX2 kernels that the benchmark runs beside it, in the build
# tree and stripped; the bridge in the DLL's forms; the tool in the build
# tree, stripped, installed with --strip and in the archive; and the release
# archive itself. The header's
# TimeDateStamp must be zero in each program, so that two builds within the
# same second do not hide a stamp.
#   -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN= -DGENERATOR= -DBUILD_TYPE= -DCPACK= -DREADOBJ=

# Fails with `what` unless files a and b hold the same bytes.
function(expect_same a b what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${what}:\n  ${a}\n  ${b}")
    endif()
endfunction()

# Configures and builds the DLL in `tree`, installs it and packs it, and
# returns the paths of its forms in `forms`.
function(build_forms tree forms)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} -G ${GENERATOR} --toolchain ${TOOLCHAIN}
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} --target morvalin morvalin_sse2_only morvalin_bridge
        morvalin-bind morvalin_import_libraries morvalin_bridge_import_libraries COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${tree} --component dll --strip --prefix ${tree}/installed
        COMMAND_ERROR_IS_FATAL ANY)
    # The archive of the DLL's component alone: the rest is not built here.
    execute_process(COMMAND ${CPACK} --config ${tree}/CPackConfig.cmake -B ${tree}/release
        -D CPACK_ARCHIVE_COMPONENT_INSTALL=ON -D CPACK_COMPONENTS_ALL=dll COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB archive ${tree}/release/*.zip)
    list(LENGTH archive count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "expected one archive in ${tree}/release, found: ${archive}")
    endif()
    file(MAKE_DIRECTORY ${tree}/unpacked)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${tree}/unpacked
        COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE archived ${tree}/unpacked/*/morvalin.dll)
    file(GLOB_RECURSE archived_bridge ${tree}/unpacked/*/morvalin-bridge.dll)
    # The whole install tree, and the release archive as a user gets it.
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${tree} --strip --prefix ${tree}/installed-all
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    execute_process(COMMAND ${CPACK} --config ${tree}/CPackConfig.cmake -B ${tree}/release-all
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
    file(GLOB release ${tree}/release-all/*.zip)
    file(MAKE_DIRECTORY ${tree}/unpacked-all)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${release} WORKING_DIRECTORY ${tree}/unpacked-all
        COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE archived_tool ${tree}/unpacked-all/*/morvalin-bind.exe)
    set(${forms} ${tree}/bin/morvalin.dll ${tree}/stripped/morvalin.dll ${tree}/installed/bin/morvalin.dll
        ${archived} ${tree}/bin/morvalin.dll.debug ${tree}/bin/sse2-only/morvalin.dll
        ${tree}/stripped/sse2-only/morvalin.dll
        ${tree}/bin/morvalin-bridge.dll ${tree}/stripped/morvalin-bridge.dll ${tree}/installed/bin/morvalin-bridge.dll
        ${archived_bridge} ${tree}/bin/morvalin-bridge.dll.debug ${tree}/bin/morvalin-bind.exe ${tree}/stripped/morvalin-bind.exe
        ${tree}/installed-all/bin/morvalin-bind.exe ${archived_tool} ${release} PARENT_SCOPE)
endfunction()

set(names "build tree's DLL" "stripped DLL of the build tree" "installed DLL (--strip)" "archive's DLL" "debug file"
    "build tree's DLL without AVX2 kernels" "stripped DLL without AVX2 kernels"
    "build tree's bridge" "stripped bridge of the build tree" "installed bridge (--strip)" "archive's bridge"
    "bridge's debug file" "build tree's tool"
    "stripped tool of the build tree" "installed tool (--strip)" "archive's tool" "release archive")

file(REMOVE_RECURSE ${WORK_DIR})
build_forms(${WORK_DIR}/first first)
build_forms("${WORK_DIR}/second tree/build" second)

foreach(i RANGE 16)
    list(GET names ${i} name)
    list(GET first ${i} a)
    list(GET second ${i} b)
    expect_same(${a} ${b} "the ${name} differs between the two builds")
    if(NOT name STREQUAL "release archive")  # every other form is a PE file, with a TimeDateStamp
        execute_process(COMMAND ${READOBJ} --file-headers ${a} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0 OR NOT headers MATCHES "TimeDateStamp: [^\n]*\\(0x0\\)")
            string(REGEX MATCH "TimeDateStamp: [^\n]*" stamp "${headers}")
            message(FATAL_ERROR "the ${name} carries a time stamp (${stamp}): ${a}")
        endif()
    endif()
    file(SIZE ${a} size)
    message("${name}: the same ${size} bytes from both builds")
endforeach()

# What --install --strip and the archives install is the stripped DLL,
# bridge and tool of the build: FORM:STRIPPED, by their places in the list.
foreach(pair 2:1 3:1 9:8 10:8 14:13 15:13)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 i)
    list(GET pair 1 k)
    list(GET names ${i} name)
    list(GET names ${k} stripped_name)
    list(GET first ${i} form)
    list(GET first ${k} stripped)
    expect_same(${form} ${stripped} "the ${name} is not the ${stripped_name}")
endforeach()
