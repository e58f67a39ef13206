# cabsim compare when the second build's replay leaves no trace it can read: exit 2 and the
# reason, never exit 1 ("they differ"); a trace that ends early is a build that stopped early,
# which does differ (exit 1). The second build is a made-up 32-bit DLL, so compare
# replays it through "wine"; here that is a stand-in on the program path that leaves the trace
# as each case says and succeeds.
#   cmake -DCABSIM=<cabsim> -DLIBRARY=<a library> -DSCENARIO=<toml> -DOUT=<folder> -P unreadable_trace.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
# The smallest file cabsim takes for a 32-bit Windows DLL: MZ, the PE header at 0x40, i386, a DLL.
execute_process(COMMAND sh -c [=[printf 'MZ' > "$1"; head -c 58 /dev/zero >> "$1"; printf '\100\0\0\0PE\0\0\114\001' >> "$1"
                                 head -c 16 /dev/zero >> "$1"; printf '\0\040' >> "$1"; head -c 64 /dev/zero >> "$1"]=]
                        made-up ${OUT}/other.dll)
file(WRITE ${OUT}/cabsim.exe "never run: the stand-in wine stands for it\n")

# case | what the stand-in leaves at --trace | exit status | what the message must say
set(cases
    "garbage|printf 'not a replay trace\\n' > \"$2\"|2|unreadable replay trace at frame 0"
    "missing|:|2|cannot read the replay traces"
    "empty|: > \"$2\"|1|different lengths \\(one build stopped early\\)")
set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 leave)
    list(GET parts 2 expected_rc)
    list(GET parts 3 expected)
    file(MAKE_DIRECTORY ${OUT}/${name}/bin)
    file(WRITE ${OUT}/${name}/bin/wine "#!/bin/sh
while [ $# -gt 0 ]; do
    if [ \"$1\" = --trace ]; then ${leave}; exit 0; fi
    shift
done
exit 0
")
    file(CHMOD ${OUT}/${name}/bin/wine PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${OUT}/${name}/bin:$ENV{PATH}"
                            ${CABSIM} compare ${LIBRARY} ${OUT}/other.dll ${SCENARIO} --wine-cabsim ${OUT}/cabsim.exe
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL expected_rc OR NOT err MATCHES "cabsim compare: .*${expected}")
        string(APPEND failures "${name}: expected exit ${expected_rc} and /${expected}/, got ${rc}:\n${out}${err}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
