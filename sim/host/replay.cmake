# The call-log replayer: feeds a recorded call sequence to a build of the library and writes the
# replay trace. The 32-bit Windows tree builds the same source as replay.exe, the WebAssembly tree
# as replay.js with the library linked in.
add_executable(replay ${CMAKE_CURRENT_LIST_DIR}/replay.cpp ${CMAKE_CURRENT_LIST_DIR}/library_posix.cpp)
target_include_directories(replay PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(replay PRIVATE ${CMAKE_DL_LIBS})
cabsignal_apply_flags(replay)
add_dependencies(replay cabsignal)

include(${PROJECT_SOURCE_DIR}/tests/win32/native_compare.cmake OPTIONAL)
include(${PROJECT_SOURCE_DIR}/tests/wasm/wasm_compare.cmake OPTIONAL)
