# A library that faults inside a call: cabsim.exe names the fault, the call and the place, exits 3,
# keeps the call log up to that call and leaves nothing else in the output folder.
#   cmake -DCABSIM=<;-list that starts cabsim> -DLIBRARY=<dll> -DSCENARIO=<toml> -DDIR=<output folder>
#         -DEXPECT_ERR=<regex> -DLAST_CALL=<regex of the log's last line> [-DCALL_TIMEOUT=<s>]
#         -P library_fault.cmake
# Only the hang case is about the time limit; the others get a limit that a loaded machine's wine,
# slow to unwind a stack overflow, stays well inside.
if(NOT DEFINED CALL_TIMEOUT)
    set(CALL_TIMEOUT 30)
endif()
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${CABSIM} --no-progress --call-timeout ${CALL_TIMEOUT} --library ${LIBRARY} ${SCENARIO}
                        --out ${DIR} --record ${DIR}/calls.log
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 3)
    message(FATAL_ERROR "exit status ${rc}, expected 3\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT err MATCHES "${EXPECT_ERR}")
    message(FATAL_ERROR "stderr does not match '${EXPECT_ERR}':\n${err}")
endif()
file(GLOB left RELATIVE ${DIR} LIST_DIRECTORIES true ${DIR}/* ${DIR}/.*)
if(NOT left STREQUAL "calls.log")
    message(FATAL_ERROR "${DIR} holds '${left}', expected the call log alone")
endif()
file(STRINGS ${DIR}/calls.log lines)
list(GET lines -1 last)
if(NOT last MATCHES "${LAST_CALL}")
    message(FATAL_ERROR "the call log ends with '${last}', expected the faulting call '${LAST_CALL}'")
endif()
