# The rerun line a failed check prints, typed back into the user's shell, runs that check again
# and fails it the same way, with the library in a folder whose name the shell must have quoted.
#   cmake "-DCABSIM=<;-list that starts cabsim>" -DLIBRARY=<faulty library> -DCHECK=<id that fails>
#         -DFOLDER=<folder name> "-DSHELL=<;-list: the shell and its option for one command line>"
#         -DOUT=<folder> -P rerun.cmake
# -DLINE=<regex>: what the line must look like as well. -DBATCH=ON: the line is typed into a batch
# file that the shell (cmd /c under wine) runs, as a user pastes it into a command prompt; wine
# would quote a line handed to cmd as an argument again, so it would not be what cmd reads.
file(REMOVE_RECURSE ${OUT})
set(dir "${OUT}/${FOLDER}")
file(MAKE_DIRECTORY "${dir}")
get_filename_component(name ${LIBRARY} NAME)
file(COPY_FILE ${LIBRARY} "${dir}/${name}")
execute_process(COMMAND ${CABSIM} validate "${dir}/${name}" --check ${CHECK} --seed 7
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out MATCHES "\n  rerun: ([^\r\n]*)")
    message(FATAL_ERROR "expected ${CHECK} to fail with a rerun line, got exit ${rc}:\n${out}${err}")
endif()
set(line "${CMAKE_MATCH_1}")
if(DEFINED LINE)
    if(NOT line MATCHES "${LINE}")
        message(FATAL_ERROR "the rerun line is not quoted for the shell:\n  ${line}\nexpected: ${LINE}")
    endif()
endif()
if(BATCH)
    file(WRITE "${OUT}/rerun.bat" "@echo off\r\n${line}\r\nexit /b %errorlevel%\r\n")
    execute_process(COMMAND ${SHELL} rerun.bat WORKING_DIRECTORY ${OUT}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE again ERROR_VARIABLE err)
else()
    execute_process(COMMAND ${SHELL} "${line}" RESULT_VARIABLE rc OUTPUT_VARIABLE again ERROR_VARIABLE err)
endif()
if(NOT rc EQUAL 1 OR NOT again MATCHES "FAIL ${CHECK}: [^\n]*\\(seed 7\\)")
    message(FATAL_ERROR "the rerun line did not fail ${CHECK} again (exit ${rc}):\n  ${line}\n${again}${err}")
endif()
message(STATUS "rerun: ${line}")
