# The other build trees this one reads: the presets name each (CMakePresets.json), so a test or a
# package step never guesses where a tree is. Unset, anything that needs that tree refuses with
# the remedy rather than reading whatever lies at a guessed path.
set(CABSIGNAL_NATIVE_DIR "" CACHE PATH "Build tree of the native preset (cabsim and the library the others must equal)")
set(CABSIGNAL_WIN32_DIR "" CACHE PATH "Build tree of the win32 preset (cabsignal.dll, cabsim.exe)")
set(CABSIGNAL_WIN64_DIR "" CACHE PATH "Build tree of the win64 preset (cabsignal64.dll, cabsim64.exe)")
set(CABSIGNAL_WASM_DIR "" CACHE PATH "Build tree of the wasm preset (cabsim.js and the drive engine)")
