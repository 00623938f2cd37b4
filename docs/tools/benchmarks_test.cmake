# The chart's script on the benchmark as it is now, and the committed page.
#  - benchmarks.py draws the quick run's results: a well-formed SVG with one
#    bar for each speed-up of a build but today's (AVX2, SSE2 only), counted
#    here from the results as CMake's own JSON reader reads them;
#  - docs/benchmarks.json is a full run that measured the same workloads on
#    the same shapes as the benchmark does now;
#  - docs/benchmarks.md and docs/benchmarks.svg are what the script makes of it.
#   -DPYTHON= -DTOOL= -DQUICK= -DDOCS= -DWORK_DIR=

# The rows of a results file as "group / workload / shape", and how many
# speed-ups the chart draws of them: one for each build but today's that has
# one in a row.
function(read_rows file rows_var measured_var charted_var)
    file(READ ${file} text)
    string(JSON build_count LENGTH "${text}" builds)
    set(charted "")
    math(EXPR last "${build_count} - 1")
    foreach(i RANGE ${last})
        string(JSON build GET "${text}" builds ${i})
        if(NOT build STREQUAL "today")
            list(APPEND charted "${build}")
        endif()
    endforeach()
    string(JSON count LENGTH "${text}" rows)
    set(rows "")
    set(measured 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON group GET "${text}" rows ${i} group)
        string(JSON workload GET "${text}" rows ${i} workload)
        string(JSON shape GET "${text}" rows ${i} shape)
        foreach(build IN LISTS charted)
            string(JSON type TYPE "${text}" rows ${i} speed_ups "${build}")
            if(NOT type STREQUAL "NULL")
                math(EXPR measured "${measured} + 1")
            endif()
        endforeach()
        list(APPEND rows "${group} / ${workload} / ${shape}")
    endforeach()
    set(${rows_var} "${rows}" PARENT_SCOPE)
    set(${measured_var} ${measured} PARENT_SCOPE)
    set(${charted_var} "${charted}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The quick run.
execute_process(COMMAND ${PYTHON} ${TOOL} chart ${QUICK} ${WORK_DIR}/quick.svg COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PYTHON} ${TOOL} page ${QUICK} ${DOCS}/benchmarks.md ${WORK_DIR}/quick.md
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PYTHON} -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])"
    ${WORK_DIR}/quick.svg COMMAND_ERROR_IS_FATAL ANY)
read_rows(${QUICK} quick_rows quick_measured quick_charted)
file(READ ${WORK_DIR}/quick.svg svg)
string(REGEX MATCHALL "<rect class=\"bar " bars "${svg}")
list(LENGTH bars bar_count)
if(NOT bar_count EQUAL quick_measured)
    message(FATAL_ERROR "the chart of the quick run has ${bar_count} bars for ${quick_measured} speed-ups")
endif()

# The committed run.
set(regenerate "run: cmake --build --preset windows --target docs_benchmarks")
file(READ ${DOCS}/benchmarks.json committed)
string(JSON quick GET "${committed}" quick)
if(quick)
    message(FATAL_ERROR "docs/benchmarks.json is a quick run; the page shows a full one (${regenerate})")
endif()
read_rows(${DOCS}/benchmarks.json committed_rows committed_measured committed_charted)
if(NOT committed_charted STREQUAL quick_charted)
    message(FATAL_ERROR "docs/benchmarks.json charts the builds ${committed_charted}, the benchmark runs "
                        "${quick_charted} (${regenerate})")
endif()
if(NOT committed_rows STREQUAL quick_rows)
    set(missing ${quick_rows})
    list(REMOVE_ITEM missing ${committed_rows})
    set(gone ${committed_rows})
    list(REMOVE_ITEM gone ${quick_rows})
    message(FATAL_ERROR "docs/benchmarks.json does not measure what the benchmark measures now (${regenerate})\n"
                        "  not in docs/benchmarks.json: ${missing}\n  no longer measured: ${gone}")
endif()
execute_process(COMMAND ${PYTHON} ${TOOL} chart ${DOCS}/benchmarks.json ${WORK_DIR}/committed.svg
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PYTHON} ${TOOL} page ${DOCS}/benchmarks.json ${DOCS}/benchmarks.md ${WORK_DIR}/committed.md
    COMMAND_ERROR_IS_FATAL ANY)
foreach(file benchmarks.svg benchmarks.md)
    string(REPLACE "benchmarks." "committed." drawn ${file})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DOCS}/${file} ${WORK_DIR}/${drawn}
        RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "docs/${file} is not what docs/tools/benchmarks.py draws from docs/benchmarks.json "
                            "(${WORK_DIR}/${drawn}); ${regenerate}")
    endif()
endforeach()
message("the chart of the quick run: ${bar_count} bars; docs/benchmarks.md and .svg drawn from a full run "
        "of the same rows, ${committed_measured} speed-ups")
