# The rules that both DLLs of the project are built by, morvalin.dll and the
# bridge: one function, so that they cannot part ways.
#
# morvalin_windows_dll(TARGET FILE FOLDER DESCRIPTION): TARGET, a SHARED
# library whose sources the caller gives, becomes the 32-bit PE DLL
# bin/FOLDER/FILE with no C runtime, no start-up code, no static
# constructors and no TLS, ASLR and DEP on, for any i686 processor, with a
# version resource that names FILE and DESCRIPTION, and its entry point
# DllMain. Beside it: bin/FOLDER/FILE.debug, its debug information, and
# stripped/FOLDER/FILE, the DLL without it, as cmake --install --strip and
# the release archive install it. The caller links the import libraries.

enable_language(RC)

function(morvalin_windows_dll target file folder description)
    set(dir ${CMAKE_BINARY_DIR}/bin${folder})
    get_filename_component(stem ${file} NAME_WE)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${stem}
        RUNTIME_OUTPUT_DIRECTORY ${dir} LIBRARY_OUTPUT_DIRECTORY ${dir} ARCHIVE_OUTPUT_DIRECTORY ${dir})
    target_link_libraries(${target} PRIVATE morvalin_warnings)
    # Optimisation and debug information come from CMAKE_BUILD_TYPE.
    target_compile_options(${target} PRIVATE
        # Any 32-bit x86 processor from the Pentium Pro on, scheduled for
        # today's (-march alone would tune for the Pentium Pro too). The SSE2
        # and AVX2 kernels are compiled for their set by an attribute of their
        # own and chosen at the call.
        -march=i686 -mtune=generic
        # Callers keep the stack 4-byte aligned only (MSVC's code does), so a
        # function that wants 16- or 32-byte aligned stack slots realigns its
        # own.
        -mincoming-stack-boundary=2 -mpreferred-stack-boundary=2
        -ffreestanding               # no hosted library behind the code
        -fno-tree-loop-distribute-patterns  # no memcpy or memset calls made out of loops
        -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
        -fno-threadsafe-statics
        # The same sources give the same bytes, wherever the trees lie and
        # whenever the build runs. The debug information names the sources
        # relative to the top of the source tree ("./src/services/case.cpp",
        # the compilation directory "."), whatever the folders are called;
        # the build tree is mapped last, so that it wins where it lies inside
        # the source tree.
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
    target_link_options(${target} PRIVATE
        -nostdlib
        -Wl,--kill-at                # export the names without their @n suffix
        -Wl,--entry,_DllMain@12
        -Wl,--dynamicbase -Wl,--nxcompat
        -Wl,--no-insert-timestamp)

    # The debug information goes to bin/FOLDER/FILE.debug, which the DLL
    # names in its .gnu_debuglink section; stripped/FOLDER/FILE is the DLL
    # without it. The debug link is added after stripping, so that it lies
    # right behind the last section: added before, it would stay where it was,
    # behind the debug sections, and keep their address space in the stripped
    # DLL's SizeOfImage.
    #
    # The linker leaves the header's TimeDateStamp zero (--no-insert-timestamp);
    # objcopy and strip write the time of day there unless SOURCE_DATE_EPOCH
    # says otherwise, so they get the same zero.
    set(stripped ${CMAKE_BINARY_DIR}/stripped${folder}/${file})
    set(epoch ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${epoch} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> ${file}.debug
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/stripped${folder}
        COMMAND ${epoch} ${CMAKE_STRIP} $<TARGET_FILE_NAME:${target}> -o ${stripped}
        COMMAND ${epoch} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${stripped}
        COMMAND ${epoch} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        BYPRODUCTS ${dir}/${file}.debug ${stripped}
        COMMENT "Debug file bin${folder}/${file}.debug, stripped DLL stripped${folder}/${file}"
        VERBATIM)

    # The VERSIONINFO resource, compiled in a target of its own so that none
    # of the C++ options above reach windres. One per file name: the builds
    # of morvalin.dll in bin/ and bin/sse2-only/ share theirs.
    set(version ${stem}_version)
    if(NOT TARGET ${version})
        set(rc_file_name ${file})
        set(rc_internal_name ${stem})
        set(rc_description ${description})
        configure_file(${PROJECT_SOURCE_DIR}/cmake/dll_version.rc.in ${CMAKE_BINARY_DIR}/${stem}.rc @ONLY)
        add_library(${version} OBJECT ${CMAKE_BINARY_DIR}/${stem}.rc)
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${version}>)
endfunction()
