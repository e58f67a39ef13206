# Runs one scenario through native cabsim and through a Windows cabsim under wine: both must meet
# the scenario's expectations and write the same CSV trace, byte for byte.
#   cmake -DNATIVE=<cabsim> -DWINE=<;-list that starts the Windows cabsim> -DSCENARIO=<toml>
#         -DOPTIONS=<;-list of trace options> -DOUT=<folder> -P cabsim_vs_native.cmake
if(NOT EXISTS ${NATIVE})
    message(FATAL_ERROR "${NATIVE} is missing: build the native preset first "
        "(cmake --preset native && cmake --build --preset native), or point CABSIGNAL_NATIVE_DIR at it")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(side native windows)
    if(side STREQUAL native)
        set(cabsim ${NATIVE})
    else()
        set(cabsim ${WINE})
    endif()
    execute_process(COMMAND ${cabsim} --quiet --no-progress ${SCENARIO} --csv ${OUT}/${side}.csv ${OPTIONS}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${side} cabsim on ${SCENARIO} exited ${rc}:\n${stdout}${stderr}")
    endif()
endforeach()

# A header and frames, or two empty traces would compare equal. The first two lines tell; reading
# the whole trace into a list would cost seconds on the longest scenarios.
file(READ ${OUT}/native.csv head LIMIT 65536)
string(REGEX MATCHALL "\n" ends "${head}")
list(LENGTH ends count)
if(count LESS 2)
    message(FATAL_ERROR "${OUT}/native.csv: no frames after the header")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/native.csv ${OUT}/windows.csv RESULT_VARIABLE differ)
if(differ)
    execute_process(COMMAND diff ${OUT}/native.csv ${OUT}/windows.csv OUTPUT_VARIABLE delta)
    string(SUBSTRING "${delta}" 0 4000 delta)
    message(FATAL_ERROR "native and Windows traces of ${SCENARIO} differ (< native, > Windows), both kept in ${OUT}:\n${delta}")
endif()
# Equal traces tell nothing more, and the longest are 170 MB each: only differing ones are kept.
file(SIZE ${OUT}/native.csv bytes)
file(REMOVE ${OUT}/native.csv ${OUT}/windows.csv)
message(STATUS "identical traces of ${bytes} bytes")
