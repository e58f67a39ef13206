# The WebAssembly tree: the core with its sixteen exports linked in, reached through the loader
# face's static side, so the same sources as every other build run unchanged. Each program is
# one JavaScript file with the module inside (base64), which loads from a file:// page as well
# as under Node.js.
set(CABSIGNAL_WASM_LINK -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1)

# drive_engine.js: the run loop, vehicle model, route events, call log and report of cabsim with
# the library linked in, for the drive page. The scenario comes in as its TOML text and is read
# by cabsim's own reader (the build's patched toml++, header-only: cabsim_toml).
# CLI11's and nlohmann's JSON folders alone, not the host's whole include directory with its C
# library headers.
find_path(CABSIGNAL_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(CABSIGNAL_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(cli11_include ${CMAKE_BINARY_DIR}/cli11)
file(MAKE_DIRECTORY ${cli11_include})
file(CREATE_LINK ${CABSIGNAL_CLI11_INCLUDE}/CLI ${cli11_include}/CLI SYMBOLIC)
file(CREATE_LINK ${CABSIGNAL_JSON_INCLUDE}/nlohmann ${cli11_include}/nlohmann SYMBOLIC)

set(REPORT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include(${PROJECT_SOURCE_DIR}/sim/report/assets.cmake)

set(sim ${PROJECT_SOURCE_DIR}/sim)
include(${sim}/sources.cmake)
add_executable(drive_engine
    ${sim}/drive/engine.cpp
    ${sim}/host/library_static.cpp ${sim}/host/guard_posix.cpp ${sim}/host/platform_posix.cpp
    ${CABSIM_COMMON_SOURCES}
    ${UPLOT_HEADER} ${REPORT_HEADER})
target_include_directories(drive_engine PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_include_directories(drive_engine SYSTEM PRIVATE ${cli11_include})
target_link_libraries(drive_engine PRIVATE cabsignal cabsignal_core cabsim_toml)
cabsignal_apply_flags(drive_engine)
# drive_run alone catches exceptions (a fault in reading the scenario, as words for the page); the
# frame loop keeps none of their cost. The setting applies to compiling and to linking.
target_compile_options(drive_engine PRIVATE -sEXCEPTION_CATCHING_ALLOWED=[drive_run])
target_link_options(drive_engine PRIVATE -sEXCEPTION_CATCHING_ALLOWED=[drive_run])
# Asyncify lets the run loop wait for the page in the middle of a frame loop.
set(engine_exports _drive_run _drive_table _drive_failure _drive_grant _drive_input _drive_state _drive_layout _drive_panel _drive_sound _drive_sound_once
    _drive_report _drive_flush _malloc _free)
list(JOIN engine_exports "," engine_exports)
target_link_options(drive_engine PRIVATE ${CABSIGNAL_WASM_LINK} -sENVIRONMENT=web,node -sMODULARIZE=1
    -sEXPORT_NAME=createDriveEngine -sASYNCIFY=1 -sASYNCIFY_IMPORTS=[cab_wait]
    -sEXPORTED_FUNCTIONS=[${engine_exports}] -sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString]
    --js-library ${sim}/drive/engine_lib.js)
set_property(TARGET drive_engine APPEND PROPERTY LINK_DEPENDS ${sim}/drive/engine_lib.js)

# cabsim.js: cabsim with its replay and report commands alone (sim/cli/replay_main.cpp), run by
# Node.js with the real file system; the comparisons with the native build replay call logs
# through it and compare the reports it writes.
add_executable(cabsim_replay
    ${sim}/cli/replay_main.cpp ${sim}/cli/replay_command.cpp ${sim}/cli/output.cpp ${sim}/cli/output_posix.cpp
    ${sim}/host/guard_posix.cpp ${sim}/host/platform_posix.cpp ${sim}/host/stops_posix.cpp ${sim}/host/library_static.cpp
    ${sim}/host/default_library.cpp ${CABSIM_COMMON_SOURCES} ${UPLOT_HEADER} ${REPORT_HEADER})
set_target_properties(cabsim_replay PROPERTIES OUTPUT_NAME cabsim)
target_include_directories(cabsim_replay PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_include_directories(cabsim_replay SYSTEM PRIVATE ${cli11_include})
target_compile_definitions(cabsim_replay PRIVATE CABSIM_LIBRARY_NAME="linked")
target_link_libraries(cabsim_replay PRIVATE cabsignal cabsignal_core cabsim_toml)
target_link_options(cabsim_replay PRIVATE ${CABSIGNAL_WASM_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
target_compile_options(cabsim_replay PRIVATE -sEXCEPTION_CATCHING_ALLOWED=[report_scenario])
target_link_options(cabsim_replay PRIVATE -sEXCEPTION_CATCHING_ALLOWED=[report_scenario])
cabsignal_apply_flags(cabsim_replay)
