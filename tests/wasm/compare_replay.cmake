# Replays one call log through the native replayer and library and through the WebAssembly
# replayer (the library linked in) under Node.js; fails unless both traces are identical, byte
# for byte. With CABSIM and SCENARIO the call log is first recorded from a run of the scenario.
#   cmake -DREPLAY= -DLIBRARY= -DNODE= -DWASM_REPLAY= -DLOG= -DOUT=<trace prefix>
#         [-DCABSIM= -DSCENARIO=] -P compare_replay.cmake
if(NOT EXISTS ${WASM_REPLAY})
    message(FATAL_ERROR "${WASM_REPLAY} is missing: build the wasm preset first "
        "(cmake --preset wasm && cmake --build --preset wasm), or point CABSIGNAL_WASM_DIR at it")
endif()

if(DEFINED SCENARIO)
    file(REMOVE ${LOG})
    execute_process(COMMAND ${CABSIM} --quiet --no-progress ${SCENARIO} --record ${LOG} RESULT_VARIABLE rc)
    # 1 = an expectation failed: the run and its call log are still whole.
    if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
        message(FATAL_ERROR "cabsim ${SCENARIO} --record ${LOG} failed (${rc})")
    endif()
endif()

set(native ${OUT}.native.trace)
set(wasm ${OUT}.wasm.trace)
file(REMOVE ${native} ${wasm})
execute_process(COMMAND ${REPLAY} ${LIBRARY} ${LOG} ${native} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "native replay of ${LOG} failed (${rc})")
endif()
execute_process(COMMAND ${NODE} ${WASM_REPLAY} linked ${LOG} ${wasm} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "WebAssembly replay of ${LOG} failed (${rc})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../compare_traces.cmake)
compare_traces(${LOG} ${native} ${wasm} WebAssembly)
