# WebAssembly with Debian's emscripten: its own platform file, plus the Node.js module folder
# that its JavaScript optimiser (acorn) is installed in, which a Node.js from elsewhere does not
# search. Every compile and link goes through `cmake -E env` to set it.
# Without it the tree cannot be made at all: say what to do, not which file was missing.
find_program(CABSIGNAL_EMCC emcc)
if(NOT CABSIGNAL_EMCC OR NOT EXISTS /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
    message(FATAL_ERROR "emscripten (emcc) was not found: run scripts/setup, which installs Debian's emscripten")
endif()
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CABSIGNAL_EM_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${CABSIGNAL_EM_ENV})
set(CMAKE_C_COMPILER_LAUNCHER ${CABSIGNAL_EM_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${CABSIGNAL_EM_ENV})
