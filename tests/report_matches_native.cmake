# A scenario's HTML report, written by native cabsim (`cabsim SCENARIO --html`) and by the
# WebAssembly one (`cabsim.js report SCENARIO OUT`, the library linked in): byte-identical, every
# number in it included. The first differing line is shown.
#   cmake -DCABSIM=<native cabsim> -DLIBRARY=<native library> -DNODE=<node> -DWASM_CABSIM=<cabsim.js>
#         -DSCENARIO=<toml> -DOUT=<prefix> -P report_matches_native.cmake
cmake_minimum_required(VERSION 3.25)
set(native ${OUT}.native.html)
set(wasm ${OUT}.wasm.html)
file(REMOVE ${native} ${wasm})
execute_process(COMMAND ${CABSIM} --quiet --no-progress ${SCENARIO} --library ${LIBRARY} --html ${native}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
# 1 = an expectation failed: the report is still written.
if(NOT rc EQUAL 0 AND NOT rc EQUAL 1)
    message(FATAL_ERROR "native cabsim ${SCENARIO} --html failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${NODE} ${WASM_CABSIM} report ${SCENARIO} ${wasm} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "WebAssembly cabsim report ${SCENARIO} failed (${rc}): ${err}")
endif()
file(SHA256 ${native} a)
file(SHA256 ${wasm} b)
if(NOT a STREQUAL b)
    file(STRINGS ${native} la)
    file(STRINGS ${wasm} lb)
    list(LENGTH la n)
    set(line 0)
    foreach(x IN LISTS la)
        list(GET lb ${line} y)
        math(EXPR line "${line} + 1")
        if(NOT x STREQUAL y)
            string(SUBSTRING "${x}" 0 300 x)
            string(SUBSTRING "${y}" 0 300 y)
            message(FATAL_ERROR "the reports differ from line ${line} of ${n} (${native}, ${wasm}):\n"
                    "native: ${x}\nwasm:   ${y}")
        endif()
    endforeach()
    message(FATAL_ERROR "the reports differ (${native}, ${wasm})")
endif()
