# The WebAssembly tree: the core with its sixteen exports linked in, reached through the loader
# face's static side, so the same sources as every other build run unchanged. Each program is
# one JavaScript file with the module inside (base64), which loads from a file:// page as well
# as under Node.js.
set(CABSIGNAL_WASM_LINK -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1)

# replay.js: the call-log replayer, run by Node.js with the real file system.
add_executable(replay ${PROJECT_SOURCE_DIR}/sim/host/replay.cpp ${PROJECT_SOURCE_DIR}/sim/host/library_static.cpp)
target_include_directories(replay PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(replay PRIVATE cabsignal cabsignal_core)
target_link_options(replay PRIVATE ${CABSIGNAL_WASM_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
cabsignal_apply_flags(replay)
