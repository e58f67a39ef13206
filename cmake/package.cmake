# Release packages, made by CPack from the native and the 32-bit Windows trees (bash
# scripts/package): one folder cabsignal-<version>-<system> with the libraries, cabsim, the
# scenarios and the docs, the program beside its library so that it finds it without options.
#   linux-x86_64 (tar.gz): libcabsignal.so, cabsim
#   windows (zip): cabsignal.dll, cabsim.exe, and cabsignal64.dll, cabsim64.exe from the win64 tree
if(CABSIGNAL_SANITIZE OR NOT CABSIGNAL_TOOLS OR EMSCRIPTEN OR (WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4))
    return()
endif()

if(WIN32)
    set(CABSIGNAL_WIN64_DIR ${PROJECT_SOURCE_DIR}/build/win64 CACHE PATH
        "Build tree of the win64 preset, holding cabsignal64.dll")
    install(PROGRAMS $<TARGET_FILE:cabsignal> $<TARGET_FILE:cabsim>
                     ${CABSIGNAL_WIN64_DIR}/cabsignal64.dll ${CABSIGNAL_WIN64_DIR}/cabsim64.exe
            DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows)
else()
    install(TARGETS cabsignal cabsim LIBRARY DESTINATION . RUNTIME DESTINATION .)
    set(CPACK_GENERATOR TGZ)
    set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_STRIP_FILES ON)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The drive page's engine, from the wasm tree, beside cabsim, which looks for it there.
install(FILES ${CABSIGNAL_WASM_DIR}/drive_engine.js DESTINATION .)
# Scenarios with the beacon and station tables they read.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION scenarios FILES_MATCHING PATTERN "*.toml" PATTERN "*.csv")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

set(CPACK_PACKAGE_NAME cabsignal)
set(CPACK_PACKAGE_VENDOR cabsignal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(cabsignal_package cabsignal-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${cabsignal_package})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)

# The package as a user gets it: unpacked into an empty folder, every command run from there with
# the source and build trees hidden (tests/package/as_user.sh), the drive page in Chromium.
if(BUILD_TESTING)
    find_program(CHROMIUM NAMES chromium chromium-browser)
    find_program(NODE NAMES node nodejs)
    set(common_files README.md drive_engine.js scenarios/ato_stations.toml scenarios/demo.toml
        scenarios/three_stations.toml scenarios/three_stations.csv docs/scenarios.md docs/channels.md docs/report.png)
    # The folders of this machine that the package must neither need nor name.
    set(hide ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set(user_env PAGE_TOOLS=${PROJECT_SOURCE_DIR}/tests/drive NODE=${NODE} CHROMIUM=${CHROMIUM})
    if(WIN32)
        set(name win32.package)
        set(package ${cabsignal_package}.zip)
        set(files README-windows.txt cabsignal.dll cabsignal64.dll cabsim.exe cabsim64.exe)
        set(programs cabsim.exe cabsim64.exe)
        set(system_libraries)
        list(APPEND user_env WINE_RUN=${PROJECT_SOURCE_DIR}/tests/win32/wine-run.sh
            WINE_PREFIX=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        set(name package.linux)
        set(package ${cabsignal_package}.tar.gz)
        set(files libcabsignal.so cabsim)
        set(programs cabsim)
        set(system_libraries "-DSYSTEM_LIBRARIES=linux-vdso|ld-linux|libc\\.|libm\\.|libstdc\\+\\+|libgcc_s")
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env ${user_env}
                ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                -DPACKAGE=${package} -DVERSION=${PROJECT_VERSION} -DOUT=${CMAKE_BINARY_DIR}/package-test
                "-DFILES=${common_files};${files}" "-DPROGRAMS=${programs}" "-DHIDE=${hide}"
                ${system_libraries}
                -P ${PROJECT_SOURCE_DIR}/tests/package/unpack_and_run.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    if(WIN32)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
endif()
