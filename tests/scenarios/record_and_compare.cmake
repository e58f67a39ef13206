# Runs a scenario in cabsim while recording every call into the library, then replays the call
# log through the native library and through the 32-bit DLL under wine; the traces must match.
#   -DCABSIM= -DSCENARIO= -DOUT=<prefix> plus everything compare_replay.cmake takes
set(log ${OUT}.calls)
file(REMOVE ${log})
execute_process(COMMAND ${CABSIM} --quiet --no-progress ${SCENARIO} --record ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cabsim ${SCENARIO} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DREPLAY=${REPLAY} -DLIBRARY=${LIBRARY} -DWIN32_DIR=${WIN32_DIR}
                        -DWINE_RUN=${WINE_RUN} -DLOG=${log} -DOUT=${OUT} -P ${COMPARE}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the native and Win32 replays of ${log} differ or failed")
endif()
