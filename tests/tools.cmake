# The programs and packages the tests drive besides the compilers: a browser, Node.js and the
# tests' npm packages, wine, emscripten. With CABSIGNAL_REQUIRE_TOOLS (scripts/check and CI set
# it) a missing one stops the configure with its name and the remedy, so that no test is left out
# unseen; without it the tests that need it are left out with a warning that names them.
if(DEFINED ENV{CI})
    set(require_default ON)
else()
    set(require_default OFF)
endif()
option(CABSIGNAL_REQUIRE_TOOLS "Stop the configure when a program or package that tests need is missing" ${require_default})
set(CABSIGNAL_TEST_PACKAGES ${PROJECT_SOURCE_DIR}/tests CACHE PATH
    "Where the tests' npm packages are looked for: <this>/drive/node_modules, <this>/formats/node_modules (npm ci, which scripts/setup runs)")

# cabsignal_find_tool(VAR TOOL WHAT {NAMES program... | FILE path | IN_USR_BIN program})
# Sets VAR to the program (or file) found, or to "". TOOL names it for a person, WHAT says which
# tests need it. Programs are looked for on the program path only: what the configure finds is
# what a person's shell runs.
function(cabsignal_find_tool var tool what)
    cmake_parse_arguments(arg "" "FILE;IN_USR_BIN" "NAMES" ${ARGN})
    if(arg_FILE)
        set(found "")
        if(EXISTS ${arg_FILE})
            set(found ${arg_FILE})
        endif()
    elseif(arg_IN_USR_BIN)
        find_program(found ${arg_IN_USR_BIN} PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
    else()
        find_program(found NAMES ${arg_NAMES} NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX NO_CACHE)
    endif()
    if(found)
        set(${var} ${found} PARENT_SCOPE)
        return()
    endif()
    set(${var} "" PARENT_SCOPE)
    if(CABSIGNAL_REQUIRE_TOOLS)
        message(FATAL_ERROR "${tool} was not found, and ${what} need it: run scripts/setup, which installs it "
                "(or configure with -DCABSIGNAL_REQUIRE_TOOLS=OFF to build without those tests)")
    endif()
    message(WARNING "${tool} was not found: ${what} are left out (scripts/setup installs it)")
endfunction()

set(playwright_core ${CABSIGNAL_TEST_PACKAGES}/drive/node_modules/playwright-core/package.json)
if(NOT CMAKE_CROSSCOMPILING AND CABSIGNAL_TOOLS)
    cabsignal_find_tool(CABSIGNAL_NODE "Node.js (node)" "the report, drive page, sweep page, SARIF and WebAssembly tests"
                        NAMES node nodejs)
    cabsignal_find_tool(CABSIGNAL_CHROMIUM "Chromium (chromium)" "the report, drive page and sweep page tests"
                        NAMES chromium chromium-browser)
    cabsignal_find_tool(CABSIGNAL_PLAYWRIGHT_CORE "the npm package playwright-core (tests/drive)"
                        "the drive page and sweep page tests" FILE ${playwright_core})
    cabsignal_find_tool(CABSIGNAL_JEST_SARIF "the npm package @microsoft/jest-sarif (tests/formats)" "the SARIF tests"
                        FILE ${CABSIGNAL_TEST_PACKAGES}/formats/node_modules/@microsoft/jest-sarif/package.json)
    cabsignal_find_tool(CABSIGNAL_PYTHON "Debian's python3 (/usr/bin/python3)" "the JUnit and sweep tests"
                        IN_USR_BIN python3)
    cabsignal_find_tool(CABSIGNAL_WINE "wine" "the comparisons of this tree with the 32-bit Windows one" NAMES wine)
    cabsignal_find_tool(CABSIGNAL_EMCC "emscripten (emcc)"
                        "the comparisons with the WebAssembly tree and the drive page tests (its engine)" NAMES emcc)
elseif(WIN32)
    cabsignal_find_tool(CABSIGNAL_WINE "wine" "every test of the Windows trees" NAMES wine)
    if(CABSIGNAL_TOOLS)
        cabsignal_find_tool(CABSIGNAL_NODE "Node.js (node)" "the package test's drive page" NAMES node nodejs)
        cabsignal_find_tool(CABSIGNAL_CHROMIUM "Chromium (chromium)" "the package test's drive page"
                            NAMES chromium chromium-browser)
        cabsignal_find_tool(CABSIGNAL_PLAYWRIGHT_CORE "the npm package playwright-core (tests/drive)"
                            "the package test's drive page" FILE ${playwright_core})
        cabsignal_find_tool(CABSIGNAL_PYTHON "Debian's python3 (/usr/bin/python3)" "the Windows sweep tests"
                            IN_USR_BIN python3)
    endif()
endif()
