# `cabsim drive`: the page's markup, style and script (real files in this folder) go into cabsim
# at build time, by the pages' one embedding function (sim/report/assets.cmake); the cab panel and
# its style are the report's own (sim/report/cab.js, report.css). The engine (drive_engine.js, built by the wasm tree) is
# read from beside cabsim when a page is made.
set(CABSIGNAL_WASM_DIR ${PROJECT_SOURCE_DIR}/build/wasm CACHE PATH
    "Build tree of the wasm preset, holding cabsim.js and the drive engine")
set(DRIVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DRIVE_HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/drive_assets.h)
embed_assets(${DRIVE_HEADER} "the drive page into cabsim"
             kDriveHtml=${DRIVE_DIR}/drive.html kDriveCss=${DRIVE_DIR}/drive.css kDriveJs=${DRIVE_DIR}/drive.js)
target_sources(cabsim_lib PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/drive_command.cpp ${DRIVE_HEADER})
# cabsim looks for the engine beside itself, where the packages put it; in the build tree a link
# there leads to the wasm tree's engine (dangling until that tree is built).
file(CREATE_LINK ${CABSIGNAL_WASM_DIR}/drive_engine.js ${cabsim_dir}/drive_engine.js SYMBOLIC)

# The page is made and driven on the build machine: the Windows trees' cabsim has no tests here.
if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
    include(${PROJECT_SOURCE_DIR}/tests/drive/drive_tests.cmake OPTIONAL)
endif()
