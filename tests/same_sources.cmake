# Fails unless the tree OTHER was built from the same sources as THIS (their sources.fingerprint
# files agree), naming the files that differ and how to rebuild it.
#   cmake -DTHIS=<tree> -DOTHER=<tree> -DPRESET=<the other tree's preset> -DSETTING=<its cache variable>
#         -P same_sources.cmake
cmake_minimum_required(VERSION 3.25)
if(OTHER STREQUAL "")
    message(FATAL_ERROR "${SETTING} is not set, so the ${PRESET} tree cannot be found: configure this tree "
            "with its preset (cmake --preset <name>), or with -D${SETTING}=<the ${PRESET} build tree>")
endif()
foreach(tree THIS OTHER)
    if(NOT EXISTS ${${tree}}/sources.fingerprint)
        message(FATAL_ERROR "${${tree}} has not been built (no sources.fingerprint in it): "
                "cmake --preset ${PRESET} && cmake --build --preset ${PRESET}")
    endif()
endforeach()
file(STRINGS ${THIS}/sources.fingerprint mine)
file(STRINGS ${OTHER}/sources.fingerprint theirs)
if(NOT mine STREQUAL theirs)
    # The lines in one file alone: the files that differ, or that one tree has and the other not.
    set(differ ${mine} ${theirs})
    foreach(line IN LISTS mine)
        if(line IN_LIST theirs)
            list(REMOVE_ITEM differ "${line}")
        endif()
    endforeach()
    list(FILTER differ EXCLUDE REGEX "^sources ")
    list(TRANSFORM differ REPLACE "^[0-9a-f]+  " "")
    list(REMOVE_DUPLICATES differ)
    list(JOIN differ ", " differ)
    message(FATAL_ERROR "${OTHER} was built from other sources than ${THIS} (they differ in ${differ}): "
            "cmake --build --preset ${PRESET}, then test again")
endif()
message(STATUS "${OTHER} and ${THIS} were built from the same sources")
