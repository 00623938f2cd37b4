# Makes the release archive with CPack and checks that it holds the install
# tree, the README and the licence; that each of its DLLs (morvalin.dll and
# the bridge) is stripped and names, in its .gnu_debuglink, the debug file
# beside it, which holds the debug information; that each DLL's SizeOfImage,
# as llvm-readobj reads it, covers its sections and no more; and that the
# README gives morvalin.dll's size as it is.
#   -DCPACK= -DBUILD_DIR= -DWORK_DIR= -DOBJDUMP= -DREADOBJ= -DREADME=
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
foreach(entry bin/morvalin.dll bin/morvalin.dll.debug bin/morvalin-bridge.dll bin/morvalin-bridge.dll.debug
        bin/morvalin-bind.exe include/langfunc.h lib/libmorvalin.dll.a lib/morvalin.lib lib/libmorvalin-bridge.dll.a
        lib/morvalin-bridge.lib
        lib/cmake/morvalin/morvalinConfig.cmake lib/cmake/morvalin/morvalinConfigVersion.cmake
        lib/cmake/morvalin/i686-w64-mingw32.cmake lib/pkgconfig/morvalin.pc
        lib/pkgconfig/morvalin-bridge.pc README.md LICENSE)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${entry}")
    if(NOT listing MATCHES "(^|\n)([^/\n]+/)?${pattern}(\n|$)")
        string(APPEND missing " ${entry}")
    endif()
endforeach()
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "the archive lacks:${missing}")
endif()
# Every entry lies in one top folder, named as the archive is, as the
# README says ("unpacks into one folder, `morvalin-<version>-win32/`").
string(REGEX REPLACE "\\.zip$" "" top "${archives}")
get_filename_component(top ${top} NAME)
string(REGEX REPLACE "\n$" "" entries "${listing}")
string(REPLACE "\n" ";" entries "${entries}")
foreach(entry IN LISTS entries)
    string(FIND "${entry}" "${top}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "the archive's entry ${entry} lies outside its top folder ${top}/")
    endif()
endforeach()
file(READ ${README} readme)
string(REGEX REPLACE "[ \n]+" " " readme_words "${readme}")
if(NOT readme_words MATCHES "unpacks into one folder, `morvalin-<version>-win32/`")
    message(FATAL_ERROR "${README} does not say that the archive unpacks into `morvalin-<version>-win32/`")
endif()
message("every entry in ${top}/, as the README says")

# The DLL and its debug file, as they come out of the archive.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${archives}")
endif()
foreach(name morvalin.dll morvalin-bridge.dll)
    file(GLOB_RECURSE dll ${unpacked}/*/bin/${name})
    file(GLOB_RECURSE debug ${unpacked}/*/bin/${name}.debug)
    execute_process(COMMAND ${OBJDUMP} -h ${dll} OUTPUT_VARIABLE dll_sections RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -h ${dll} failed")
    endif()
    if(dll_sections MATCHES "\\.debug_")
        message(FATAL_ERROR "the archive's ${name} is not stripped:\n${dll_sections}")
    endif()
    execute_process(COMMAND ${READOBJ} --string-dump=.gnu_debuglink ${dll} OUTPUT_VARIABLE link RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT link MATCHES "\\] ${name}\\.debug\n")
        message(FATAL_ERROR "the archive's ${name} has no .gnu_debuglink naming ${name}.debug:\n${link}")
    endif()
    execute_process(COMMAND ${OBJDUMP} -h ${debug} OUTPUT_VARIABLE debug_sections RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT debug_sections MATCHES "\\.debug_info")
        message(FATAL_ERROR "${name}.debug holds no debug information:\n${debug_sections}")
    endif()

    # SizeOfImage covers the sections and no more: from the headers on, each
    # section starts where the one before it ends, rounded up to the section
    # alignment, and the image ends with the last. A gap is address space that
    # the loader reserves in every host for nothing, as the debug sections that
    # stripping removed would leave before a section added behind them.
    execute_process(COMMAND ${READOBJ} --file-headers --sections ${dll} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT headers MATCHES "SizeOfImage: ([0-9]+)")
        message(FATAL_ERROR "${READOBJ} cannot read the headers of ${dll}")
    endif()
    set(image_size ${CMAKE_MATCH_1})
    string(REGEX MATCH "SectionAlignment: ([0-9]+)" _ "${headers}")
    set(alignment ${CMAKE_MATCH_1})
    string(REGEX MATCH "SizeOfHeaders: ([0-9]+)" _ "${headers}")
    set(end ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "Name: [^ \n]+|VirtualSize: 0x[0-9A-F]+|VirtualAddress: 0x[0-9A-F]+" fields "${headers}")
    if(NOT alignment GREATER 0 OR NOT end GREATER 0 OR NOT fields)
        message(FATAL_ERROR "no sections, section alignment or header size in the headers of ${dll}:\n${headers}")
    endif()
    set(before "the headers")
    foreach(field IN LISTS fields)
        if(field MATCHES "^Name: (.*)")
            set(section ${CMAKE_MATCH_1})
        elseif(field MATCHES "^VirtualSize: (.*)")
            set(virtual_size ${CMAKE_MATCH_1})
        elseif(field MATCHES "^VirtualAddress: (.*)")
            math(EXPR expected "(${end} + ${alignment} - 1) / ${alignment} * ${alignment}" OUTPUT_FORMAT HEXADECIMAL)
            math(EXPR address "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
            if(NOT address EQUAL expected)
                message(FATAL_ERROR "the archive's ${name} has a gap in its address space: ${section} starts at "
                                    "${address}, ${before} end at ${expected}")
            endif()
            math(EXPR end "${address} + ${virtual_size}")
            set(before ${section})
        endif()
    endforeach()
    math(EXPR covered "(${end} + ${alignment} - 1) / ${alignment} * ${alignment}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR image_size_hex "${image_size}" OUTPUT_FORMAT HEXADECIMAL)
    if(NOT image_size EQUAL covered)
        message(FATAL_ERROR "the archive's ${name} has SizeOfImage ${image_size_hex}, but its sections end at "
                            "${covered}")
    endif()
    message("bin/${name} in the archive: stripped, with its debug link; SizeOfImage ${image_size_hex}")
endforeach()

# The README's "about N KiB stripped" holds for morvalin.dll.
file(GLOB_RECURSE dll ${unpacked}/*/bin/morvalin.dll)
file(SIZE ${dll} size)
if(NOT readme MATCHES "about ([0-9]+) KiB stripped")
    message(FATAL_ERROR "${README} does not give the stripped DLL's size as \"about N KiB stripped\"")
endif()
math(EXPR kib "(${size} + 512) / 1024")
if(NOT kib EQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${README} says the DLL is about ${CMAKE_MATCH_1} KiB stripped; it is ${size} bytes, "
                        "about ${kib} KiB")
endif()
message("bin/morvalin.dll in the archive: ${size} bytes")
