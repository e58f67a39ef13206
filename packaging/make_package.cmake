# Makes one release package from a build tree, the same bytes from the same files whenever it is
# made: the tree installed into a staging folder, then archived with the files in name order,
# every time stamp at EPOCH (scripts/package gives the commit's time), no owner and, for a
# tarball, no name or time in the gzip header (GNU tar and gzip; zip for the zip).
#   cmake -DTREE=<build tree> -DNAME=<cabsignal-x.y.z-system> -DFORMAT=zip|tar.gz -DOUT=<folder>
#         [-DEPOCH=<seconds since 1970; default 0>] -P make_package.cmake
if(NOT DEFINED EPOCH)
    set(EPOCH 0)
endif()
# scripts/package names them from the clone's top; the archive steps run in the staging folder.
get_filename_component(OUT ${OUT} ABSOLUTE)
get_filename_component(TREE ${TREE} ABSOLUTE)
set(staging ${OUT}/.staging-${NAME})
file(REMOVE_RECURSE ${staging})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${staging}/${NAME} --strip
                RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot install ${TREE}:\n${log}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${staging} ${staging}/*)
list(SORT files)
list(JOIN files "\n" listing)
file(WRITE ${staging}.list "${listing}\n")
# Each entry holds its name, size, mode and this one time: no owner, no other time stamp.
execute_process(COMMAND find ${staging} -exec touch -h -d @${EPOCH} {} + RESULT_VARIABLE rc ERROR_VARIABLE log)
if(FORMAT STREQUAL "zip")
    set(archive ${OUT}/${NAME}.zip)
    file(REMOVE ${archive})
    # -X: no extra fields (owner, access and change times); -D: no folder entries.
    execute_process(COMMAND zip -q -X -D -9 ${archive} -@ INPUT_FILE ${staging}.list
                    WORKING_DIRECTORY ${staging} RESULT_VARIABLE rc ERROR_VARIABLE log)
else()
    set(archive ${OUT}/${NAME}.tar.gz)
    file(REMOVE ${archive})
    execute_process(COMMAND tar --create --format=gnu --no-recursion --files-from=${staging}.list --mtime=@${EPOCH}
                            --owner=0 --group=0 --numeric-owner --mode=go-w
                    COMMAND gzip -9n
                    WORKING_DIRECTORY ${staging} OUTPUT_FILE ${archive} RESULTS_VARIABLE rcs ERROR_VARIABLE log)
    set(rc 0)
    foreach(r IN LISTS rcs)
        if(NOT r EQUAL 0)
            set(rc ${r})
        endif()
    endforeach()
endif()
file(REMOVE_RECURSE ${staging} ${staging}.list)
if(NOT rc EQUAL 0)
    file(REMOVE ${archive})
    message(FATAL_ERROR "cannot make ${NAME}.${FORMAT}: ${log}")
endif()
