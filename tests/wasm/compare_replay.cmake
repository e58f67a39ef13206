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

# Every frame of the log must have its trace line, or two empty traces would compare equal.
file(STRINGS ${LOG} frames REGEX "^Elapse ")
list(LENGTH frames want)
file(STRINGS ${native} lines)
list(LENGTH lines got)
if(want EQUAL 0 OR NOT got EQUAL want)
    message(FATAL_ERROR "${native}: ${got} trace lines for ${want} frames")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${native} ${wasm} RESULT_VARIABLE differ)
if(differ)
    execute_process(COMMAND diff ${native} ${wasm} OUTPUT_VARIABLE delta)
    string(LENGTH "${delta}" size)
    if(size GREATER 4000)
        string(SUBSTRING "${delta}" 0 4000 delta)
    endif()
    message(FATAL_ERROR "native and WebAssembly traces of ${LOG} differ (< native, > wasm):\n${delta}")
endif()
message(STATUS "${want} frames, identical traces: ${native} ${wasm}")
