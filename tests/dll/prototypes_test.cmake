# The exports' definitions are held against <windows.h>: prototype_mismatch.cpp
# compiles as it stands and fails to compile with each of its mismatches.
#   -DCXX= -DSOURCE= -DINCLUDE=
set(flags -std=c++17 -fsyntax-only -I${INCLUDE} -DWIN32_LEAN_AND_MEAN -D_KERNEL32_ -D_USER32_)
foreach(variant 0 1 2 3 4 5)
    execute_process(COMMAND ${CXX} ${flags} -DMISMATCH=${variant} ${SOURCE}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(variant EQUAL 0 AND NOT rc EQUAL 0)
        message(FATAL_ERROR "the matching definition does not compile:\n${out}")
    elseif(NOT variant EQUAL 0 AND rc EQUAL 0)
        message(FATAL_ERROR "mismatch ${variant} compiled: the definitions are not held against <windows.h>")
    endif()
endforeach()
message("the matching definition compiles, and each of the five mismatches is refused")
