# Makes the release package of a build tree (twice: the same bytes), checks that it holds its files (and, for Linux, that
# its programs need no library a user may lack), then runs every command from it as a user would
# (as_user.sh: unpacked into an empty folder, the source and build trees hidden).
#   cmake -DMAKE_PACKAGE=<packaging/make_package.cmake> -DTREE=<build tree> -DNAME=<top folder>
#         -DFORMAT=zip|tar.gz -DPACKAGE=<file name> -DVERSION=<x.y.z> -DOUT=<folder>
#         -DFILES=<;-list of paths in the package> -DPROGRAMS=<;-list of programs>
#         -DHIDE=<;-list of the build machine's folders: hidden from the programs, not named in them> [-DSYSTEM_LIBRARIES=<regex of allowed .so>]
#         -P unpack_and_run.cmake
# as_user.sh takes the rest from the environment (PAGE_TOOLS, NODE, CHROMIUM, WINE_RUN, WINE_PREFIX).
file(REMOVE_RECURSE ${OUT})
# Made twice, as scripts/package makes it: the same bytes both times.
foreach(attempt a b)
    execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${TREE} -DNAME=${NAME} -DFORMAT=${FORMAT} -DOUT=${OUT}/${attempt}
                            -P ${MAKE_PACKAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT}/${attempt}/${PACKAGE})
        message(FATAL_ERROR "the package script did not make ${PACKAGE} (${rc}):\n${log}")
    endif()
    file(SHA256 ${OUT}/${attempt}/${PACKAGE} sha_${attempt})
endforeach()
if(NOT sha_a STREQUAL sha_b)
    message(FATAL_ERROR "${PACKAGE} made twice from one tree differs: ${OUT}/a and ${OUT}/b")
endif()
file(RENAME ${OUT}/a ${OUT}/cpack)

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

# Pages rendered for the package (the zip's docs) are written for it: no step of a clone or of
# Linux, and every link and picture leads to a file and a heading that the package has.
file(GLOB pages ${root}/docs/*.html)
foreach(page IN LISTS pages)
    get_filename_component(name ${page} NAME)
    file(READ ${page} html)
    if(html MATCHES "(build/|scripts/|[.]/cabsim|ctest|cmake |[.]sh[^a-z]|xdg-open|/usr/)")
        message(FATAL_ERROR "docs/${name} holds '${CMAKE_MATCH_1}', which names a clone or Linux, not the package")
    endif()
    string(REGEX MATCHALL "(href|src)=\"[^\":]+\"" links "${html}")
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^(href|src)=\"([^\"]*)\"$" "\\2" target "${link}")
        string(REGEX REPLACE "#.*" "" file "${target}")
        string(REGEX MATCH "#.*" fragment "${target}")
        set(into ${page})
        if(NOT file STREQUAL "")
            set(into ${root}/docs/${file})
        endif()
        if(NOT EXISTS ${into})
            message(FATAL_ERROR "docs/${name} links to ${target}, which the package does not have")
        endif()
        if(fragment)
            string(SUBSTRING "${fragment}" 1 -1 id)
            file(READ ${into} linked)
            string(FIND "${linked}" "id=\"${id}\"" at)
            if(at LESS 0)
                message(FATAL_ERROR "docs/${name} links to ${target}, a heading that is not there")
            endif()
        endif()
    endforeach()
endforeach()

# Then every command as a user runs it, with the source and build trees out of reach.
execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/as_user.sh ${OUT}/cpack/${PACKAGE} ${VERSION} ${OUT}/logs ${HIDE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
message("${stdout}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PACKAGE}, unpacked, failed as a user runs it (${rc}):\n${stderr}")
endif()
