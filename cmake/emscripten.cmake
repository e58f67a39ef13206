# WebAssembly with Debian's emscripten: its own platform file, plus the Node.js module folder
# that its JavaScript optimiser (acorn) is installed in, which a Node.js from elsewhere does not
# search. Every compile and link goes through `cmake -E env` to set it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CABSIGNAL_EM_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${CABSIGNAL_EM_ENV})
set(CMAKE_C_COMPILER_LAUNCHER ${CABSIGNAL_EM_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${CABSIGNAL_EM_ENV})
