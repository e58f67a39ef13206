# `cabsim drive`: the page's markup, style and script (real files in this folder) go into cabsim
# at build time; the engine (drive_engine.js) comes from the wasm build tree when a page is made.
set(CABSIGNAL_WASM_DIR ${PROJECT_SOURCE_DIR}/build/wasm CACHE PATH
    "Build tree of the wasm preset, holding replay.js and the drive engine")
set(DRIVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DRIVE_CAB_JS ${DRIVE_DIR}/cab.js)
set(DRIVE_HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/drive_assets.h)
set(drive_files ${DRIVE_DIR}/drive.html ${DRIVE_DIR}/drive.css ${DRIVE_DIR}/drive.js ${DRIVE_CAB_JS})
add_custom_command(
    OUTPUT ${DRIVE_HEADER}
    COMMAND ${CMAKE_COMMAND} -DOUT=${DRIVE_HEADER}
            "-DFILES=kDriveHtml=${DRIVE_DIR}/drive.html;kDriveCss=${DRIVE_DIR}/drive.css;kDriveJs=${DRIVE_DIR}/drive.js;kDriveCabJs=${DRIVE_CAB_JS}"
            -P ${DRIVE_DIR}/embed.cmake
    DEPENDS ${drive_files} ${DRIVE_DIR}/embed.cmake
    COMMENT "Embedding the drive page into cabsim" VERBATIM)
target_sources(cabsim_lib PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/drive_command.cpp ${DRIVE_HEADER})
target_compile_definitions(cabsim_lib PRIVATE CABSIM_DEFAULT_DRIVE_ENGINE="${CABSIGNAL_WASM_DIR}/drive_engine.js")

# Natively: the tests run cabsim and a browser on this machine.
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
    include(${PROJECT_SOURCE_DIR}/tests/drive/drive_tests.cmake OPTIONAL)
endif()
