# Makes the release package of a build tree, checks that it holds its files (and, for Linux, that
# its programs need no library a user may lack), then runs every command from it as a user would
# (as_user.sh: unpacked into an empty folder, the source and build trees hidden).
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DPACKAGE=<file name> -DVERSION=<x.y.z> -DOUT=<folder>
#         -DFILES=<;-list of paths in the package> -DPROGRAMS=<;-list of programs>
#         -DHIDE=<;-list of the build machine's folders: hidden from the programs, not named in them> [-DSYSTEM_LIBRARIES=<regex of allowed .so>]
#         -P unpack_and_run.cmake
# as_user.sh takes the rest from the environment (PAGE_TOOLS, NODE, CHROMIUM, WINE_RUN, WINE_PREFIX).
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
    foreach(program IN LISTS PROGRAMS)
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

# No file shipped names a folder of the machine that built it: such a path works there and nowhere else.
file(GLOB_RECURSE shipped ${root}/*)
foreach(file IN LISTS shipped)
    if(NOT file MATCHES "[.](md|txt|toml|csv|png|html)$")
        foreach(folder IN LISTS HIDE)
            string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" folder_regex "${folder}")
            file(STRINGS ${file} hits LIMIT_COUNT 1 REGEX "${folder_regex}")
            if(hits)
                file(RELATIVE_PATH name ${OUT}/unpacked ${file})
                message(FATAL_ERROR "${name} holds the build machine's path ${folder}: ${hits}")
            endif()
        endforeach()
    endif()
endforeach()

# Then every command as a user runs it, with the source and build trees out of reach.
execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/as_user.sh ${OUT}/cpack/${PACKAGE} ${VERSION} ${OUT}/logs ${HIDE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
message("${stdout}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PACKAGE}, unpacked, failed as a user runs it (${rc}):\n${stderr}")
endif()
