# Configures the project in a scratch folder, tools required, with one tool hidden, and expects
# the configure to stop with a message that names the tool and scripts/setup.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -DTOOL=<the name the message must hold>
#         "-DHIDE=<programs to leave off the path>" -DEMPTY_NPM=<drive|formats|> -DPACKAGES=<the
#         tests' npm folders> -DNINJA=<ninja> "-DTREES=<-D settings of the other trees, ^-separated>"
#         [-DTOOLCHAIN=<toolchain file: the tree configured is the one it makes>] -P without_tool.cmake
foreach(v SOURCE WORK TOOL PACKAGES NINJA)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "without_tool.cmake: -D${v}= is missing")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
# The program path: links to every program on this one but the hidden ones. (By the shell:
# program names such as "[" are no CMake list items.)
execute_process(COMMAND sh -c [=[
    bin=$1; shift
    hidden=" $* "
    IFS=:
    for dir in $PATH; do
        for program in "$dir"/*; do
            name=${program##*/}
            case $hidden in *" $name "*) continue ;; esac
            [ -e "$bin/$name" ] || ln -s "$program" "$bin/$name"
        done
    done]=] link-path ${WORK}/bin ${HIDE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make the program path for the configure in ${WORK}/bin")
endif()
# The npm folders: the real ones, but for the one emptied.
foreach(folder drive formats)
    if(folder STREQUAL EMPTY_NPM)
        file(MAKE_DIRECTORY ${WORK}/packages/${folder}/node_modules)
    else()
        file(MAKE_DIRECTORY ${WORK}/packages/${folder})
        file(CREATE_LINK ${PACKAGES}/${folder}/node_modules ${WORK}/packages/${folder}/node_modules SYMBOLIC)
    endif()
endforeach()
string(REPLACE "^" ";" TREES "${TREES}")
set(toolchain)
if(TOOLCHAIN)
    set(toolchain --toolchain ${TOOLCHAIN})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CI PATH=${WORK}/bin
            ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/tree -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA} ${toolchain}
            -DCMAKE_BUILD_TYPE=Release -DCABSIGNAL_REQUIRE_TOOLS=ON -DCABSIGNAL_TEST_PACKAGES=${WORK}/packages ${TREES}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "the configure succeeded with ${TOOL} hidden:\n${out}${err}")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${err}")
string(FIND "${said}" "${TOOL} was not found" named)
string(FIND "${said}" "scripts/setup" remedy)
if(named EQUAL -1 OR remedy EQUAL -1)
    message(FATAL_ERROR "the configure stopped, but not naming ${TOOL} and scripts/setup:\n${err}")
endif()
# The tool is the reason, not the first of several errors. (A toolchain that stops the configure
# is followed by CMake's own note that it found no compiler.)
string(REPLACE "CMake Error: CMAKE_CXX_COMPILER not set, after EnableLanguage" "" err_after "${err}")
if(NOT TOOLCHAIN)
    set(err_after "${err}")
endif()
string(REGEX MATCHALL "CMake Error" errors "${err_after}")
list(LENGTH errors n)
if(NOT n EQUAL 1)
    message(FATAL_ERROR "the configure stopped with ${n} errors, expected the one naming ${TOOL}:\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
