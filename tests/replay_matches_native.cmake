# A scenario's call log, recorded by native cabsim, replayed by `cabsim replay` of two builds: the
# native one into the native library, and another (the Windows cabsim under wine, the WebAssembly
# one under Node.js) into its own library. Fails unless both traces are identical, byte for byte.
#   cmake -DCABSIM=<native cabsim> -DLIBRARY=<native library> -DSCENARIO=<toml> -DOUT=<prefix>
#         "-DOTHER=<;-list that starts the other cabsim>" -DOTHER_LIBRARY=<its library>
#         -DWHAT=<DLL|WebAssembly> "-DNEEDS=<files the other build must have>" "-DBUILD_HINT=<how>"
#         -P replay_matches_native.cmake
foreach(file IN LISTS NEEDS)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: ${BUILD_HINT}")
    endif()
endforeach()

set(log ${OUT}.calls)
set(native ${OUT}.native.trace)
set(other ${OUT}.other.trace)
file(REMOVE ${log} ${native} ${other})
execute_process(COMMAND ${CABSIM} --quiet --no-progress ${SCENARIO} --record ${log} RESULT_VARIABLE rc)
# 1 = an expectation failed: the run and its call log are still whole.
if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
    message(FATAL_ERROR "cabsim ${SCENARIO} --record ${log} failed (${rc})")
endif()

execute_process(COMMAND ${CABSIM} replay ${log} --library ${LIBRARY} -o ${native} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "native cabsim replay of ${log} failed (${rc})")
endif()
execute_process(COMMAND ${OTHER} replay ${log} --library ${OTHER_LIBRARY} -o ${other} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${WHAT} cabsim replay of ${log} failed (${rc})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/compare_traces.cmake)
compare_traces(${log} ${native} ${other} ${WHAT})
