# `cabsim drive`: the page's markup, style and scripts (real files in this folder: the glue in
# drive.js; the key map, the sounds and the track ahead as modules of their own) go into cabsim at
# build time, by the report's embedding script; the cab panel and its style are the report's own
# (sim/report/cab.js, report.css). The engine (drive_engine.js, built by the wasm tree) is
# read from beside cabsim when a page is made.
set(DRIVE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DRIVE_HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/drive_assets.h)
add_custom_command(
    OUTPUT ${DRIVE_HEADER}
    COMMAND ${CMAKE_COMMAND}
            "-DFILES=kDriveHtml=${DRIVE_DIR}/drive.html|kDriveCss=${DRIVE_DIR}/drive.css|kDriveKeymapJs=${DRIVE_DIR}/keymap.js|kDriveSoundsJs=${DRIVE_DIR}/sounds.js|kDriveTrackJs=${DRIVE_DIR}/track.js|kDriveJs=${DRIVE_DIR}/drive.js"
            -DOUT=${DRIVE_HEADER} -P ${EMBED}
    DEPENDS ${DRIVE_DIR}/drive.html ${DRIVE_DIR}/drive.css ${DRIVE_DIR}/keymap.js ${DRIVE_DIR}/sounds.js
            ${DRIVE_DIR}/track.js ${DRIVE_DIR}/drive.js ${EMBED}
    COMMENT "Embedding the drive page into cabsim" VERBATIM)
target_sources(cabsim_lib PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/drive_command.cpp ${DRIVE_HEADER})
# cabsim looks for the engine beside itself, where the packages put it; in the build tree a link
# there leads to the engine of the wasm tree the preset names (dangling until that tree is built).
if(CABSIGNAL_WASM_DIR)
    file(CREATE_LINK ${CABSIGNAL_WASM_DIR}/drive_engine.js ${cabsim_dir}/drive_engine.js SYMBOLIC)
endif()

