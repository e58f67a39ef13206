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

# Every frame of the log must have its trace line, or two empty traces would compare equal.
file(STRINGS ${LOG} frames REGEX "^Elapse ")
list(LENGTH frames want)
file(STRINGS ${native} lines)
list(LENGTH lines got)
if(want EQUAL 0 OR NOT got EQUAL want)
    message(FATAL_ERROR "${native}: ${got} trace lines for ${want} frames")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${native} ${dll} RESULT_VARIABLE differ)
if(differ)
    execute_process(COMMAND diff ${native} ${dll} OUTPUT_VARIABLE delta)
    string(LENGTH "${delta}" size)
    if(size GREATER 4000)
        string(SUBSTRING "${delta}" 0 4000 delta)
    endif()
    message(FATAL_ERROR "native and DLL traces of ${LOG} differ (< native, > DLL):\n${delta}")
endif()
message(STATUS "${want} frames, identical traces: ${native}")
