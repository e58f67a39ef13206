# Fails if the core computes anything on the x87 stack. Its 80-bit registers would round sums and
# products differently from the float32/float64 arithmetic of the other builds; loads, stores,
# integer conversions and fabs are exact and may stay.
#   cmake -DOBJDUMP=<objdump> -DARCHIVE=<libcabsignal_core.a> -P check_sse2.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${ARCHIVE} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d ${ARCHIVE} failed")
endif()
string(REGEX MATCHALL
    "[\n][ ]*[0-9a-f]+:[ \t]+f(add|sub|subr|mul|div|divr|sqrt|prem|prem1|scale|sin|cos|sincos|ptan|patan|yl2x|yl2xp1|2xm1|rndint|com|comp|ucom|ucomp|comi|ucomi)[a-z]*[ \t][^\n]*"
    x87 "${code}")
string(REGEX MATCHALL "[\n][ ]*[0-9a-f]+:[ \t]+(addsd|addss|mulsd|mulss|sqrtsd|cvttsd2si)[^\n]*" sse "${code}")
list(LENGTH x87 bad)
list(LENGTH sse good)
if(bad GREATER 0)
    list(SUBLIST x87 0 10 shown)
    string(REPLACE ";" "" shown "${shown}")
    message(FATAL_ERROR "${bad} x87 arithmetic instruction(s) in ${ARCHIVE}, e.g.:${shown}")
endif()
if(good EQUAL 0)
    message(FATAL_ERROR "no SSE arithmetic found in ${ARCHIVE}: is this the right archive?")
endif()
message(STATUS "${good} SSE arithmetic instructions, no x87 arithmetic")
