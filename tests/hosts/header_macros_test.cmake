# The installed header adds no macro of its own to a host beyond its include
# guard: the macros defined after <langfunc.h> are those after <windows.h>,
# and MORVALIN_LANGFUNC_H. Checked for C and for C++.
#   -DCC= -DCXX= -DINCLUDE=<directory of langfunc.h> -DWORK_DIR=
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/system.c "#include <windows.h>\n")
file(WRITE ${WORK_DIR}/morvalin.c "#include <langfunc.h>\n")
foreach(language c c++)
    set(compiler ${CC})
    if(language STREQUAL "c++")
        set(compiler ${CXX})
    endif()
    foreach(which system morvalin)
        execute_process(COMMAND ${compiler} -x ${language} -E -dM -I${INCLUDE} ${WORK_DIR}/${which}.c
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${compiler} -E -dM ${which}.c failed:\n${err}")
        endif()
        string(REGEX MATCHALL "#define [A-Za-z_][A-Za-z0-9_]*" defines "${out}")
        list(REMOVE_DUPLICATES defines)
        set(${which} ${defines})
    endforeach()
    set(added ${morvalin})
    list(REMOVE_ITEM added ${system})
    if(NOT added STREQUAL "#define MORVALIN_LANGFUNC_H")
        message(FATAL_ERROR "${compiler}: langfunc.h adds these macros: ${added}")
    endif()
endforeach()
message("langfunc.h adds only MORVALIN_LANGFUNC_H, in C and in C++")
