# The WebAssembly build against the native one: every committed call log and the call log of
# every scenario, replayed through both, must give the same trace. Included from the native tree
# next to the replay target; the wasm tree is built before any tests run.
set(CABSIGNAL_WASM_DIR ${PROJECT_SOURCE_DIR}/build/wasm CACHE PATH
    "Build tree of the wasm preset, holding replay.js and the drive engine")
find_program(NODE NAMES node nodejs)
if(NODE)
    set(compare ${PROJECT_SOURCE_DIR}/tests/wasm/compare_replay.cmake)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/wasm-replay)
    file(MAKE_DIRECTORY ${out})
    set(common -DREPLAY=$<TARGET_FILE:replay> -DLIBRARY=$<TARGET_FILE:cabsignal> -DNODE=${NODE}
               -DWASM_REPLAY=${CABSIGNAL_WASM_DIR}/replay.js)
    file(GLOB logs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win32/calllogs/*.calls)
    foreach(log IN LISTS logs)
        get_filename_component(name ${log} NAME_WE)
        add_test(NAME wasm.native_vs_wasm.log.${name}
            COMMAND ${CMAKE_COMMAND} ${common} -DLOG=${log} -DOUT=${out}/log-${name} -P ${compare})
    endforeach()
    file(GLOB scenarios CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scenarios/*.toml)
    foreach(scenario IN LISTS scenarios)
        get_filename_component(name ${scenario} NAME_WE)
        add_test(NAME wasm.native_vs_wasm.scenario.${name}
            COMMAND ${CMAKE_COMMAND} ${common} -DCABSIM=$<TARGET_FILE:cabsim> -DSCENARIO=${scenario}
                    -DLOG=${out}/scenario-${name}.calls -DOUT=${out}/scenario-${name} -P ${compare})
        set_tests_properties(wasm.native_vs_wasm.scenario.${name} PROPERTIES TIMEOUT 300)
    endforeach()
endif()
