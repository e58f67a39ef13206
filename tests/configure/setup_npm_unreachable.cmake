# Runs scripts/setup in a scratch copy of the project's setup files, with the npm registry out of
# reach, and expects it to fail saying which folder's packages it could not install and what to
# check: npm's own quiet mode once ended setup with nothing said at all.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P setup_npm_unreachable.cmake
foreach(v SOURCE WORK)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "setup_npm_unreachable.cmake: -D${v}= is missing")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
# The setup script and the lock files it installs from, without any node_modules: as a clone is.
execute_process(COMMAND git -C ${SOURCE} ls-files scripts/setup "*package.json" "*package-lock.json"
    OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR files STREQUAL "")
    message(FATAL_ERROR "cannot list the setup files of ${SOURCE} with git")
endif()
string(REPLACE "\n" ";" files "${files}")
foreach(f IN LISTS files)
    get_filename_component(dir ${f} DIRECTORY)
    file(COPY ${SOURCE}/${f} DESTINATION ${WORK}/${dir})
endforeach()
# Port 9 (discard) on the loopback: nothing listens there, so npm's request is refused at once.
execute_process(COMMAND ${CMAKE_COMMAND} -E env npm_config_registry=http://127.0.0.1:9/
                        npm_config_fetch_retries=0 bash scripts/setup
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "setup succeeded with the npm registry out of reach:\n${out}${err}")
endif()
foreach(said "setup: npm could not install the packages of sim/report" "ECONNREFUSED"
             "then run scripts/setup again")
    string(FIND "${err}" "${said}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "setup failed without saying \"${said}\"; it said:\n${out}${err}")
    endif()
endforeach()
