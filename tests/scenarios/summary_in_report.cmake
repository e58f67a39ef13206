# The report shows the run's figures in the words and rounding of the terminal summary: each
# figure line the summary prints stands as it is in the report.
#   cmake -DCABSIM=<exe> -DSCENARIO=<toml> -DOUT=<folder> [-DALSO=<regex>] -P summary_in_report.cmake
# ALSO: a further part of a summary line (an intervention's brake, say) that must stand in both.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CABSIM} --no-progress ${SCENARIO} --out ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc GREATER 1)
    message(FATAL_ERROR "cabsim exited ${rc}: ${err}")
endif()
get_filename_component(stem ${SCENARIO} NAME_WE)
file(READ ${OUT}/${stem}.html html)
foreach(what "\n  (ran [^\n]*)\n" "\n  (top speed [^\n]*)\n" ${ALSO})
    if(NOT out MATCHES "${what}")
        message(FATAL_ERROR "the summary has no line '${what}':\n${out}")
    endif()
    string(FIND "${html}" "${CMAKE_MATCH_1}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the report does not show the summary's '${CMAKE_MATCH_1}'")
    endif()
endforeach()
