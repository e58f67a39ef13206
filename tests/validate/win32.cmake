# cabsim validate under wine, through the Windows cabsim: our DLL passes every check at the
# highest strictness; on 32-bit a stand-in with one __cdecl export fails the interface check
# (its stack check) and nothing else runs, and one that crashes on a NaN speed fails
# hostile-values with the call named. Included from tests/win32, which sets tag, bits, the
# wine runner and the prefix fixture.
set(wine_cabsim sh ${CABSIGNAL_WINE_RUN} ${CABSIGNAL_WINE_PREFIX} $<TARGET_FILE:cabsim>)
set(validate_script ${PROJECT_SOURCE_DIR}/tests/validate/expect_validate.cmake)

add_test(NAME ${tag}.validate.our_library
    COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}" -DLIBRARY=$<TARGET_FILE:cabsignal> -DEXPECT_FAIL=
            -DSTRICTNESS=3 -P ${validate_script})
set_tests_properties(${tag}.validate.our_library PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)

if(bits EQUAL 32)
    # Each fails the one check its row of tests/standin/standin.cmake names. A crash in a Windows
    # child is an unhandled exception: the guard names the call all the same.
    foreach(fault cdecl nan_crash)
        cabsignal_standin_check(${fault} check)
        cabsignal_standin(faulty_${fault} ${fault})
        add_test(NAME ${tag}.validate.faulty_${fault}
            COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}" -DLIBRARY=$<TARGET_FILE:faulty_${fault}>
                    -DEXPECT_FAIL=${check} -DSTRICTNESS=2 -P ${validate_script})
        set_tests_properties(${tag}.validate.faulty_${fault} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
    endforeach()

    # The rerun line names the program that ran, quotes the library for cmd and PowerShell, and
    # pasted into cmd it fails the check again.
    add_test(NAME ${tag}.validate.rerun_line_for_cmd
        COMMAND ${CMAKE_COMMAND} "-DCABSIM=${wine_cabsim}" -DLIBRARY=$<TARGET_FILE:faulty_nan_crash>
                -DCHECK=hostile-values "-DFOLDER=Zug Tests & more (neu)"
                "-DLINE=cabsim[.]exe\"? validate \"[^\"]*Zug Tests & more [(]neu[)][/\\\\]faulty_nan_crash[.]dll\" --check hostile-values --seed 7"
                "-DSHELL=sh;${CABSIGNAL_WINE_RUN};${CABSIGNAL_WINE_PREFIX};cmd;/c" -DBATCH=ON
                -DOUT=${CMAKE_CURRENT_BINARY_DIR}/rerun -P ${PROJECT_SOURCE_DIR}/tests/validate/rerun.cmake)
    set_tests_properties(${tag}.validate.rerun_line_for_cmd PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# cabsim compare: our native library and the 32-bit DLL (replayed by cabsim.exe under wine) are
# identical over every committed scenario. Native cabsim and its library come from the native
# tree (CABSIGNAL_NATIVE_DIR, the preset's), built from the same sources.
if(bits EQUAL 32)
    file(GLOB compare_scenarios CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scenarios/*.toml)
    foreach(file IN LISTS compare_scenarios)
        get_filename_component(name ${file} NAME_WE)
        equal_to_native_name(test ${tag}_compare ${file})
        add_test(NAME ${test}
            COMMAND ${CMAKE_COMMAND} -DCABSIM=${CABSIGNAL_NATIVE_DIR}/sim/cabsim
                    -DLIB_A=${CABSIGNAL_NATIVE_DIR}/libcabsignal.so -DLIB_B=$<TARGET_FILE:cabsignal>
                    "-DEXTRA=--wine-cabsim;$<TARGET_FILE:cabsim>" -DSCENARIO=${file} -DFROM_MS=
                    -P ${PROJECT_SOURCE_DIR}/tests/validate/expect_compare.cmake)
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
            ENVIRONMENT "WINEPREFIX=${CABSIGNAL_WINE_PREFIX};WINEDEBUG=-all;LC_ALL=C.UTF-8")
        cabsignal_needs_tree(native ${test})
    endforeach()
endif()
