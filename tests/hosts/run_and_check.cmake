# Runs a Windows program under Wine and checks what it prints.
#   -DWINE_RUN=<build>/wine-run -DPROGRAM=<exe> -DEXPECTED=<file> [-DEXIT_CODE=0]
# The program must exit with EXIT_CODE and print every line of EXPECTED, each
# as a substring of some output line; runs of blanks count as one blank on
# both sides, so column widths may change.
if(NOT DEFINED EXIT_CODE)
    set(EXIT_CODE 0)
endif()
execute_process(COMMAND ${WINE_RUN} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL EXIT_CODE)
    message(FATAL_ERROR "${PROGRAM} exited with ${rc}, expected ${EXIT_CODE}")
endif()

string(REGEX REPLACE "[ \t]+" " " out "${out}")
file(STRINGS ${EXPECTED} lines ENCODING UTF-8)
set(missing "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" " " line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
        string(APPEND missing "\n  ${line}")
    endif()
endforeach()
if(NOT missing STREQUAL "")
    message(FATAL_ERROR "output of ${PROGRAM} lacks:${missing}")
endif()
