# The drive page's stories in headless Chromium (playwright-core from tests/drive/node_modules,
# installed by scripts/setup). Each story is its own test; they share nothing but the build.
find_program(CHROMIUM NAMES chromium chromium-browser)
find_program(NODE NAMES node nodejs)
set(drive_tests ${PROJECT_SOURCE_DIR}/tests/drive)
if(CHROMIUM AND NODE AND EXISTS ${drive_tests}/node_modules/playwright-core)
    # name | the test's title, as a pattern
    set(stories
        "self_test_and_ready|the self-test and the ready sequence"
        "ato_station_stop|the ATO started at the first station"
        "overspeed_and_call_log|an overspeed by hand|the downloaded call log"
        "script_kept|with the script kept")
    foreach(story IN LISTS stories)
        string(REPLACE "|" ";" parts "${story}")
        list(POP_FRONT parts name)
        set(patterns)
        foreach(p IN LISTS parts)
            list(APPEND patterns --test-name-pattern=${p})
        endforeach()
        add_test(NAME drive.${name}
            COMMAND ${CMAKE_COMMAND} -E env CABSIM=$<TARGET_FILE:cabsim> REPLAY=$<TARGET_FILE:replay>
                    LIBRARY=$<TARGET_FILE:cabsignal> CHROMIUM=${CHROMIUM} SCENARIOS=${PROJECT_SOURCE_DIR}/scenarios
                    OUT=${CMAKE_CURRENT_BINARY_DIR}/drive/${name}
                    ${NODE} --test ${patterns} ${drive_tests}/drive.test.mjs)
        set_tests_properties(drive.${name} PROPERTIES TIMEOUT 180)
    endforeach()
else()
    message(STATUS "drive page tests skipped: needs chromium, node and tests/drive/node_modules (scripts/setup)")
endif()
