# Makes one release package from a build tree, the same bytes from the same files whenever it is
# made: the tree installed into a staging folder, then archived with the files in name order,
# every time stamp at EPOCH (scripts/package gives the commit's time) and, for a tarball, no name
# or time in the gzip header.
#   cmake -DTREE=<build tree> -DNAME=<cabsignal-x.y.z-system> -DFORMAT=zip|tar.gz -DOUT=<folder>
#         [-DEPOCH=<seconds since 1970; default 0>] -P make_package.cmake
if(NOT DEFINED EPOCH)
    set(EPOCH 0)
endif()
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
execute_process(COMMAND date -u -d @${EPOCH} "+%Y-%m-%d %H:%M:%S UTC" OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE)
if(FORMAT STREQUAL "zip")
    set(archive ${OUT}/${NAME}.zip)
    set(format zip)
else()
    set(archive ${OUT}/${NAME}.tar)
    set(format gnutar)
endif()
file(REMOVE ${archive} ${archive}.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=${format} "--mtime=${when}" --files-from=${staging}.list
                WORKING_DIRECTORY ${staging} RESULT_VARIABLE rc ERROR_VARIABLE log)
if(rc EQUAL 0 AND NOT FORMAT STREQUAL "zip")
    execute_process(COMMAND gzip -9n ${archive} RESULT_VARIABLE rc ERROR_VARIABLE log)
endif()
file(REMOVE_RECURSE ${staging} ${staging}.list)
if(NOT rc EQUAL 0)
    file(REMOVE ${archive} ${archive}.gz)
    message(FATAL_ERROR "cannot make ${NAME}.${FORMAT}: ${log}")
endif()
