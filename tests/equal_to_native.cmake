# The tests that hold another build, or another way of running, to native cabsim's own output,
# byte for byte. They are one family with one name, equal_to_native.<other>.<scenario>, where
# <other> says what is held to native:
#   win32_replay, wasm_replay  `cabsim replay` of the 32-bit DLL (cabsim.exe under wine) and of the
#                              WebAssembly build (under Node.js), against native `cabsim replay`
#   replay                     native `cabsim replay` of a run's call log, against the run itself
#   win32_run, win64_run       the Windows cabsim closed loop: its CSV trace against native's
#   win32_compare              `cabsim compare` of the native library and the 32-bit DLL
# `ctest -R '^equal_to_native\.'` runs the family of a tree.
#
# equal_to_native_test(OTHER SCENARIO_FILE COMMAND ...): adds the test; its name is left in
# EQUAL_TO_NATIVE_TEST for set_tests_properties.
function(equal_to_native_test other scenario)
    get_filename_component(name ${scenario} NAME_WE)
    set(test equal_to_native.${other}.${name})
    add_test(NAME ${test} ${ARGN})
    set(EQUAL_TO_NATIVE_TEST ${test} PARENT_SCOPE)
endfunction()
