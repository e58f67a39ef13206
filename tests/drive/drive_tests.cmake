# `cabsim drive` on bad input: the message, exit status 2 and no page.
set(drive_out ${CMAKE_CURRENT_BINARY_DIR}/drive)
set(check_run ${PROJECT_SOURCE_DIR}/tests/scenarios/check_run.cmake)
# name | scenario | further arguments, comma-separated, or - | expected message
set(drive_bad_cases
    "invalid_scenario|${PROJECT_SOURCE_DIR}/tests/scenarios/bad/wrong_type.toml|-|wrong_type\\.toml:7:17: field 'vehicle\\.power_notches': expected an integer"
    "missing_engine|${PROJECT_SOURCE_DIR}/scenarios/startup.toml|--engine,${drive_out}/no_such_engine.js|cannot read the drive engine .*no_such_engine\\.js: .*build the wasm preset")
foreach(case IN LISTS drive_bad_cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 scenario)
    list(GET parts 2 extra)
    list(GET parts 3 regex)
    if(extra STREQUAL "-")
        set(extra "")
    endif()
    string(REPLACE "," ";" extra "${extra}")
    set(page ${drive_out}/invalid_${name}.html)
    add_test(NAME drive.invalid.${name}
        COMMAND ${CMAKE_COMMAND} -DCABSIM=$<TARGET_FILE:cabsim> "-DARGS=drive;${scenario};--html;${page};${extra}"
                -DEXPECT_RC=2 "-DEXPECT_ERR=${regex}" -DNO_OUTPUT_IN=${page} -P ${check_run})
endforeach()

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
        "script_kept|with the script kept"
        "engine_fault|cannot read the scenario says why"
        "key_map|the keyboard drives by the key map")
    foreach(story IN LISTS stories)
        string(REPLACE "|" ";" parts "${story}")
        list(POP_FRONT parts name)
        set(patterns)
        foreach(p IN LISTS parts)
            list(APPEND patterns --test-name-pattern=${p})
        endforeach()
        add_test(NAME drive.${name}
            COMMAND ${CMAKE_COMMAND} -E env CABSIM=$<TARGET_FILE:cabsim>
                    LIBRARY=$<TARGET_FILE:cabsignal> CHROMIUM=${CHROMIUM} SCENARIOS=${PROJECT_SOURCE_DIR}/scenarios
                    OUT=${CMAKE_CURRENT_BINARY_DIR}/drive/${name}
                    ${NODE} --test ${patterns} ${drive_tests}/drive.test.mjs)
        set_tests_properties(drive.${name} PROPERTIES TIMEOUT 180)
    endforeach()
    # The report the page opens from "run so far" stands at the drive's moment.
    add_test(NAME drive.run_so_far_at_the_moment
        COMMAND ${CMAKE_COMMAND} -E env CABSIM=$<TARGET_FILE:cabsim> CHROMIUM=${CHROMIUM}
                SCENARIOS=${PROJECT_SOURCE_DIR}/scenarios OUT=${CMAKE_CURRENT_BINARY_DIR}/drive/run_so_far
                ${NODE} --test ${drive_tests}/run_so_far.test.mjs)
    set_tests_properties(drive.run_so_far_at_the_moment PROPERTIES TIMEOUT 180)
    # Markup and script in every text of a scenario and its tables: the report, the drive page and
    # its report keep them inert, and run under their own policy.
    add_test(NAME drive.hostile_texts_stay_inert
        COMMAND ${CMAKE_COMMAND} -E env CABSIM=$<TARGET_FILE:cabsim> LIBRARY=$<TARGET_FILE:cabsignal>
                CHROMIUM=${CHROMIUM} SCENARIOS=${PROJECT_SOURCE_DIR}/scenarios OUT=${CMAKE_CURRENT_BINARY_DIR}/drive/hostile_texts
                ${NODE} --test ${drive_tests}/hostile_pages.test.mjs)
    set_tests_properties(drive.hostile_texts_stay_inert PROPERTIES TIMEOUT 180)
else()
    message(STATUS "drive page tests skipped: needs chromium, node and tests/drive/node_modules (scripts/setup)")
endif()
