# Replays one call log through the native replayer and library and through replay.exe and the
# DLL under wine, and fails unless both traces are identical, byte for byte.
#   cmake -DREPLAY= -DLIBRARY= -DWIN32_DIR= -DWINE_RUN= -DLOG= -DOUT=<trace prefix> -P compare_replay.cmake
foreach(file ${WIN32_DIR}/cabsignal.dll ${WIN32_DIR}/replay.exe)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: build the win32 preset first "
            "(cmake --preset win32 && cmake --build --preset win32), or point CABSIGNAL_WIN32_DIR at it")
    endif()
endforeach()

set(native ${OUT}.native.trace)
set(dll ${OUT}.dll.trace)
file(REMOVE ${native} ${dll})

execute_process(COMMAND ${REPLAY} ${LIBRARY} ${LOG} ${native} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "native replay of ${LOG} failed (${rc})")
endif()
execute_process(COMMAND sh ${WINE_RUN} ${WIN32_DIR}/wineprefix ${WIN32_DIR}/replay.exe
                        ${WIN32_DIR}/cabsignal.dll ${LOG} ${dll}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "replay of ${LOG} through the DLL under wine failed (${rc})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../compare_traces.cmake)
compare_traces(${LOG} ${native} ${dll} DLL)
