# Runs `cabsim compare LIB_A LIB_B SCENARIO [EXTRA...]`. FROM_MS empty: the builds must be
# identical (exit 0). Otherwise they must differ first at the first frame at or after FROM_MS, in the permitted-speed
# pointer, at the call that frame is in the call log of the same run (recorded here); with --all
# that channel alone, from that call.
execute_process(COMMAND ${CABSIM} compare ${LIB_A} ${LIB_B} ${SCENARIO} ${EXTRA}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(FROM_MS STREQUAL "")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "identical over [0-9]+ calls")
        message(FATAL_ERROR "expected identical builds, got exit ${rc}")
    endif()
    return()
endif()
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "expected exit 1 for differing builds, got ${rc}")
endif()
# The call the change must be found at: the first Elapse at or after FROM_MS in the log.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CABSIM} ${SCENARIO} --quiet --no-progress --record ${OUT}/calls.log
    RESULT_VARIABLE rrc OUTPUT_QUIET ERROR_QUIET)
file(STRINGS ${OUT}/calls.log lines)
list(REMOVE_AT lines 0)
set(call 0)
set(expected "")
foreach(line ${lines})
    math(EXPR call "${call} + 1")
    if(line MATCHES "^Elapse [0-9a-f]+ [0-9a-f]+ (-?[0-9]+) ")
        if(CMAKE_MATCH_1 GREATER_EQUAL FROM_MS)
            set(expected ${call})
            break()
        endif()
    endif()
endforeach()
if(expected STREQUAL "")
    message(FATAL_ERROR "the scenario never reaches ${FROM_MS} ms")
endif()
if(NOT out MATCHES "first divergence at call ${expected} \\(Elapse [0-9]+, t = [0-9.]+ s, position [0-9.-]+ m\\): panel 11 \\(permitted-speed pointer\\): (-?[0-9]+) in [^,]+, (-?[0-9]+) in ")
    message(FATAL_ERROR "expected the first divergence at call ${expected} in panel 11")
endif()
math(EXPR plus1 "${CMAKE_MATCH_1} + 1")
if(NOT plus1 EQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "expected B's pointer one above A's")
endif()

# --all: the one channel changed, where it first differs, and in how many frames.
execute_process(COMMAND ${CABSIM} compare ${LIB_A} ${LIB_B} ${SCENARIO} ${EXTRA} --all
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 1 OR NOT out MATCHES ": 1 channel diverges over [0-9]+ calls"
   OR NOT out MATCHES "\n  panel 11 \\(permitted-speed pointer\\): first at call ${expected} [^\n]*; differs in [0-9]+ frames")
    message(FATAL_ERROR "--all: expected panel 11 alone, first at call ${expected}")
endif()
