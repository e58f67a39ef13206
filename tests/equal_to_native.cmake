# The tests that hold another build, or another way of running, to native cabsim's own output,
# byte for byte. They are one family with one name, equal_to_native.<other>.<scenario>, where
# <other> says what is held to native:
#   win32_replay, wasm_replay  `cabsim replay` of the 32-bit DLL (cabsim.exe under wine) and of the
#                              WebAssembly build (under Node.js), against native `cabsim replay`
#   wasm_report                the HTML report of `cabsim.js report`, against native cabsim's
#   replay                     native `cabsim replay` of a run's call log, against the run itself
#   win32_run, win64_run       the Windows cabsim closed loop: its CSV trace against native's
#   win32_compare              `cabsim compare` of the native library and the 32-bit DLL
# `ctest -R '^equal_to_native\.'` runs the family of a tree.
#
# equal_to_native_name(VAR OTHER SCENARIO_FILE): sets VAR to the name of the test that holds OTHER
# to native over that scenario. (Only the name: a command handed through a function would lose
# the ;-lists in its arguments.)
function(equal_to_native_name var other scenario)
    get_filename_component(name ${scenario} NAME_WE)
    set(${var} equal_to_native.${other}.${name} PARENT_SCOPE)
endfunction()
