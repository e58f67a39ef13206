# Native library and 32-bit DLL, fed the same committed call logs, must write identical replay
# traces. Included from the native tree next to the replay target; the DLL and replay.exe come
# from the win32 tree, which is built before any tests run.
set(CABSIGNAL_WIN32_DIR ${PROJECT_SOURCE_DIR}/build/win32 CACHE PATH
    "Build tree of the win32 preset, holding cabsignal.dll and replay.exe")

file(GLOB cabsignal_call_logs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/win32/calllogs/*.calls)
foreach(log IN LISTS cabsignal_call_logs)
    get_filename_component(name ${log} NAME_WE)
    add_test(NAME win32.native_vs_dll.${name}
        COMMAND ${CMAKE_COMMAND}
            -DREPLAY=$<TARGET_FILE:replay> -DLIBRARY=$<TARGET_FILE:cabsignal>
            -DWIN32_DIR=${CABSIGNAL_WIN32_DIR} -DWINE_RUN=${PROJECT_SOURCE_DIR}/tests/win32/wine-run.sh
            -DLOG=${log} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/replay-${name}
            -P ${PROJECT_SOURCE_DIR}/tests/win32/compare_replay.cmake)
    set_tests_properties(win32.native_vs_dll.${name} PROPERTIES TIMEOUT 300)
endforeach()
