# Makes the release package of a build tree, unpacks it into an empty folder and runs each of its
# programs there on a scenario from the package (one that reads a beacon table beside it) with
# the library beside it, so that a package missing a file fails.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DPACKAGE=<file name> -DVERSION=<x.y.z> -DOUT=<folder>
#         -DFILES=<;-list of paths in the package> -DPROGRAMS=<;-list of program=library>
#         [-DRUN=<;-list that starts a program, e.g. wine>] [-DSYSTEM_LIBRARIES=<regex of allowed .so>]
#         -P unpack_and_run.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT}/cpack RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT}/cpack/${PACKAGE})
    message(FATAL_ERROR "cpack did not make ${PACKAGE} (${rc}):\n${log}")
endif()

file(MAKE_DIRECTORY ${OUT}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${OUT}/cpack/${PACKAGE} WORKING_DIRECTORY ${OUT}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${PACKAGE}")
endif()
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top ${PACKAGE})
set(root ${OUT}/unpacked/${top})
file(GLOB_RECURSE unpacked RELATIVE ${OUT}/unpacked ${OUT}/unpacked/*)
foreach(file IN LISTS FILES)
    if(NOT EXISTS ${root}/${file})
        list(JOIN unpacked "\n  " found)
        message(FATAL_ERROR "${PACKAGE} has no ${top}/${file}; it holds:\n  ${found}")
    endif()
endforeach()

# A Linux program may need the C and C++ runtimes and nothing else a user would have to install.
if(DEFINED SYSTEM_LIBRARIES)
    foreach(pair IN LISTS PROGRAMS)
        string(REGEX REPLACE "=.*" "" program ${pair})
        execute_process(COMMAND ldd ${root}/${program} OUTPUT_VARIABLE needed RESULT_VARIABLE rc)
        string(REGEX MATCHALL "[^\n\t ]+[.]so[^\n\t ]*" libraries "${needed}")
        foreach(lib IN LISTS libraries)
            get_filename_component(lib ${lib} NAME)
            if(NOT lib MATCHES "^(${SYSTEM_LIBRARIES})")
                message(FATAL_ERROR "${top}/${program} needs ${lib}, which a user may not have:\n${needed}")
            endif()
        endforeach()
    endforeach()
endif()

foreach(pair IN LISTS PROGRAMS)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 program)
    list(GET pair 1 library)
    set(results ${OUT}/results-${program})
    execute_process(COMMAND ${RUN} ${root}/${program} --no-progress ${root}/scenarios/three_stations.toml --out ${results}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${top}/${program} exited ${rc}:\n${stdout}${stderr}")
    endif()
    # The library the program found by itself is the package's own, not one of the build tree,
    # and the program is of the package's version.
    string(REPLACE "." "\\." library_regex ${library})
    string(REPLACE "." "\\." version_regex ${VERSION})
    if(NOT stdout MATCHES "cabsim ${version_regex}, library [^\n]*unpacked.${top}.${library_regex} ")
        message(FATAL_ERROR "${top}/${program} did not show version ${VERSION} and drive the ${library} beside it:\n${stdout}")
    endif()
    if(NOT EXISTS ${results}/three_stations.html OR NOT EXISTS ${results}/three_stations.csv)
        message(FATAL_ERROR "${top}/${program} wrote no report or trace into ${results}")
    endif()
endforeach()
message(STATUS "${PACKAGE}: unpacked, and its programs ran from ${root}")
