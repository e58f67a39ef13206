# cabsim.exe (cabsim64.exe in the 64-bit tree) under wine: every scenario closed loop through the
# DLL with its expectations and a trace byte-identical to native cabsim's, unusual paths, and
# libraries it must refuse. Included from this folder's CMakeLists, which sets tag, bits and the
# wine prefix fixture. Native cabsim comes from the native tree, built from the same sources
# before any tests run.
set(native_cabsim ${CABSIGNAL_NATIVE_DIR}/sim/cabsim)
set(wine_cabsim sh ${CABSIGNAL_WINE_RUN} ${CABSIGNAL_WINE_PREFIX} $<TARGET_FILE:cabsim>)
set(out ${CMAKE_CURRENT_BINARY_DIR}/cabsim)
# What both cabsims trace: the standard columns and every panel and sound channel; the
# comparison covers all they write.
set(trace_options --channels all)

# One file to copy: cabsim.exe needs no DLL but Windows' own and the plug-in.
add_test(NAME ${tag}.cabsim.imports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DEXE=$<TARGET_FILE:cabsim>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)

file(GLOB scenarios CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scenarios/*.toml)
foreach(file IN LISTS scenarios)
    get_filename_component(name ${file} NAME_WE)
    equal_to_native_name(test ${tag}_run ${file})
    add_test(NAME ${test}
        COMMAND ${CMAKE_COMMAND} -DNATIVE=${native_cabsim} "-DWINE=${wine_cabsim}"
                -DSCENARIO=${file} "-DOPTIONS=${trace_options}" -DOUT=${out}/${name}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/cabsim_vs_native.cmake)
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
    cabsignal_needs_tree(native ${test})
endforeach()

if(bits EQUAL 32)
    # A Windows user's folders: spaces and letters beyond ASCII in the program's, the library's,
    # the scenario's and the outputs' paths.
    add_test(NAME ${tag}.cabsim.unusual_paths
        COMMAND ${CMAKE_COMMAND} -DNATIVE=${native_cabsim} -DWINE_RUN=${CABSIGNAL_WINE_RUN}
                -DPREFIX=${CABSIGNAL_WINE_PREFIX} -DCABSIM=$<TARGET_FILE:cabsim> -DDLL=$<TARGET_FILE:cabsignal>
                -DSCENARIO=${PROJECT_SOURCE_DIR}/scenarios/ato_stations.toml -DOUT=${out}/paths
                -P ${CMAKE_CURRENT_SOURCE_DIR}/unusual_paths.cmake)
    set_tests_properties(${tag}.cabsim.unusual_paths PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
    cabsignal_needs_tree(native ${tag}.cabsim.unusual_paths)
endif()

# Libraries cabsim must refuse, each with a message naming the file and what is wrong, exit 2
# and no output: one missing, a text file, the DLL of the other width, one export missing.
add_library(missing_export SHARED ${PROJECT_SOURCE_DIR}/plugin/exports.cpp ${PROJECT_SOURCE_DIR}/plugin/dllmain.cpp)
cabsignal_plugin_library(missing_export OMIT SetBeaconData)
target_link_libraries(missing_export PRIVATE cabsignal_core)
cabsignal_apply_flags(missing_export)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/not_a_library.dll "a text file that only looks like a DLL by its name\n")
if(bits EQUAL 32)
    set(other_dll ${CABSIGNAL_WIN64_DIR}/cabsignal64.dll)
    set(other_why "a 64-bit DLL, and this cabsim is 32-bit")
else()
    set(other_dll ${CABSIGNAL_WIN32_DIR}/cabsignal.dll)
    set(other_why "a 32-bit DLL, and this cabsim is 64-bit")
endif()
# name | library | the message
set(bad_libraries
    "missing|${out}/no_such_library.dll|cannot load .*no_such_library\\.dll: no such file"
    "not_a_dll|${CMAKE_CURRENT_BINARY_DIR}/not_a_library.dll|cannot load .*not_a_library\\.dll: not a Windows DLL"
    "other_width|${other_dll}|cannot load .*cabsignal(64)?\\.dll: ${other_why}"
    "missing_export|$<TARGET_FILE:missing_export>|missing_export\\.dll: the library has no export SetBeaconData")
foreach(case IN LISTS bad_libraries)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 library)
    list(GET parts 2 regex)
    set(dir ${out}/invalid_${name})
    add_test(NAME ${tag}.cabsim.bad_library.${name}
        COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}"
                "-DARGS=--library;${library};${PROJECT_SOURCE_DIR}/scenarios/startup.toml;--out;${dir};--record;${dir}/calls.log"
                -DEXPECT_RC=2 "-DEXPECT_ERR=${regex}" -DNO_OUTPUT_IN=${dir}
                -P ${PROJECT_SOURCE_DIR}/tests/scenarios/check_run.cmake)
    set_tests_properties(${tag}.cabsim.bad_library.${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
endforeach()

# Libraries that fault inside a call (the stand-ins of tests/hostile, built as DLLs): the guard's
# Windows side names each fault, exits 3 and keeps only the call log. (A crash in a DLL's start-up
# code is the system loader's to handle: wine's loader swallows it and the load goes on, so that
# case of the native table has no Windows counterpart here.)
# way | the message | the log's last call
set(faulty_libraries
    "crash|Elapse crashed with an access violation .*, at 1\\.000 s, frame 60|^Elapse "
    "crash_initialize|Initialize crashed with an access violation .*, before the first frame|^Initialize "
    "abort|Elapse crashed with signal SIGABRT \\(aborted\\), at 1\\.000 s|^Elapse "
    "overflow|Elapse crashed with a stack overflow, at 1\\.000 s|^Elapse "
    "exit|Elapse ended the process itself \\(exit\\), at 1\\.000 s|^Elapse "
    "quick_exit|Elapse ended the process itself \\(_exit\\), at 1\\.000 s|^Elapse "
    "exit_process|Elapse ended the process itself \\(ExitProcess\\), at 1\\.000 s|^Elapse "
    "hang|Elapse did not return within 2 s \\(--call-timeout\\), at 1\\.000 s|^Elapse ")
foreach(case IN LISTS faulty_libraries)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 way)
    list(GET parts 1 regex)
    list(GET parts 2 last)
    set(timeout "")
    if(way STREQUAL "hang")
        set(timeout -DCALL_TIMEOUT=2)
    endif()
    cabsignal_standin(hostile_${way} ${way} FOREIGN)
    add_test(NAME ${tag}.cabsim.library_fault.${way}
        COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}" -DLIBRARY=$<TARGET_FILE:hostile_${way}>
                -DSCENARIO=${PROJECT_SOURCE_DIR}/tests/hostile/base.toml -DDIR=${out}/fault_${way}
                "-DEXPECT_ERR=cabsim: library fault: ${regex}" "-DLAST_CALL=${last}" ${timeout}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/library_fault.cmake)
    set_tests_properties(${tag}.cabsim.library_fault.${way} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)
endforeach()

# compare hands a DLL of the other width to the cabsim of that width beside this one (the package
# test compares the two DLLs); without that cabsim it says so before anything runs.
add_test(NAME ${tag}.compare.other_width_needs_its_cabsim
    COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}"
            "-DARGS=compare;$<TARGET_FILE:cabsignal>;${other_dll};${PROJECT_SOURCE_DIR}/scenarios/startup.toml"
            -DEXPECT_RC=2 "-DEXPECT_ERR=cabsignal(64)?\\.dll: a (32|64)-bit DLL, run by cabsim(64)?\\.exe, which is not at"
            -P ${PROJECT_SOURCE_DIR}/tests/scenarios/check_run.cmake)
set_tests_properties(${tag}.compare.other_width_needs_its_cabsim PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120)

# A small sweep (three variants, one failing) through the DLL against native cabsim's: the same
# figures, CSV, region and exit status, the worst variant's run report and the JUnit file.
if(CABSIGNAL_PYTHON)
    add_test(NAME ${tag}.sweep.same_as_native
        COMMAND ${CABSIGNAL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/sweep_vs_native.py ${native_cabsim}
                ${CABSIGNAL_NATIVE_DIR}/libcabsignal.so ${PROJECT_SOURCE_DIR}/scenarios/ato_stations.toml
                ${out}/sweep_same $<TARGET_FILE:cabsignal> ${wine_cabsim})
    set_tests_properties(${tag}.sweep.same_as_native PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 180)
    cabsignal_needs_tree(native ${tag}.sweep.same_as_native)
endif()

# A sweep whose cabsim is killed outright while its variants run: the job its children are in
# ends them with it, as a parent's death ends them on POSIX (the stand-in's late marks show any
# that went on). Interrupted (wine makes the SIGINT a Ctrl+C), it also says so and leaves no
# output. "finished" shows that the stand-in leaves its marks when left alone.
if(CABSIGNAL_PYTHON)
    cabsignal_standin(sweep_late_file late_file FOREIGN)
    foreach(case finished killed interrupted)
        add_test(NAME ${tag}.sweep.stopped.${case}
            COMMAND ${CABSIGNAL_PYTHON} ${PROJECT_SOURCE_DIR}/tests/sweep/stop_check.py ${case}
                    ${out}/sweep_stopped_${case} $<TARGET_FILE:sweep_late_file>
                    ${PROJECT_SOURCE_DIR}/tests/hostile/base.toml ${wine_cabsim})
        set_tests_properties(${tag}.sweep.stopped.${case} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 180)
    endforeach()
endif()
