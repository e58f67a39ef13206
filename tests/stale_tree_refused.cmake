# same_sources.cmake, the gate of every comparison across trees, against trees made up here: the
# same sources pass; a tree built from other sources, one never built and one not named are
# refused, each with its reason and the remedy.
#   cmake -DSAME_SOURCES=<same_sources.cmake> -DWORK=<scratch folder> -P stale_tree_refused.cmake
file(REMOVE_RECURSE ${WORK})
set(a "0000000000000000000000000000000000000000000000000000000000000000")
set(b "1111111111111111111111111111111111111111111111111111111111111111")
file(WRITE ${WORK}/this/sources.fingerprint "sources 42\n${a}  plugin/plugin.cpp\n${a}  sim/run/run.cpp\n")
file(WRITE ${WORK}/same/sources.fingerprint "sources 42\n${a}  plugin/plugin.cpp\n${a}  sim/run/run.cpp\n")
file(WRITE ${WORK}/stale/sources.fingerprint "sources 43\n${a}  plugin/plugin.cpp\n${b}  sim/run/run.cpp\n")
file(MAKE_DIRECTORY ${WORK}/unbuilt)

# case | the other tree, or - for none | exit status | what the message must say
set(cases
    "same|${WORK}/same|0|were built from the same sources"
    "stale|${WORK}/stale|1|built from other sources than .*they differ in sim/run/run\\.cpp\\).*cmake --build --preset win32"
    "unbuilt|${WORK}/unbuilt|1|unbuilt has not been built.*cmake --preset win32 && cmake --build --preset win32"
    "unnamed|-|1|CABSIGNAL_WIN32_DIR is not set.*cmake --preset")
set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 other)
    list(GET parts 2 expected_rc)
    list(GET parts 3 expected)
    if(other STREQUAL "-")
        set(other "")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DTHIS=${WORK}/this "-DOTHER=${other}" -DPRESET=win32
                            -DSETTING=CABSIGNAL_WIN32_DIR -P ${SAME_SOURCES}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
    if(NOT rc EQUAL expected_rc OR NOT said MATCHES "${expected}")
        string(APPEND failures "${name}: expected exit ${expected_rc} and /${expected}/, got ${rc}: ${said}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
