# Release packages, made from the native and the 32-bit Windows trees (bash scripts/package,
# through packaging/make_package.cmake): one folder cabsignal-<version>-<system> with the libraries, cabsim, the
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
    set(cabsignal_system windows)
else()
    install(TARGETS cabsignal cabsim LIBRARY DESTINATION . RUNTIME DESTINATION .)
    set(cabsignal_system linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
endif()
# The drive page's engine, from the wasm tree, beside cabsim, which looks for it there.
install(FILES ${CABSIGNAL_WASM_DIR}/drive_engine.js DESTINATION .)
# Scenarios with the beacon and station tables they read.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION scenarios FILES_MATCHING PATTERN "*.toml" PATTERN "*.csv")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
if(WIN32)
    # The zip's docs, for a Windows user: the manual written for the zip and the references a
    # user of the package needs, rendered to HTML (double-click opens them), without what is
    # meant for a clone.
    find_program(CMARK_GFM cmark-gfm)
    if(NOT CMARK_GFM)
        message(FATAL_ERROR "cmark-gfm renders the Windows package's docs: run scripts/setup")
    endif()
    set(doc_pages index=${PROJECT_SOURCE_DIR}/packaging/windows/index.md)
    foreach(page scenarios routes lint driving channels sweep)
        list(APPEND doc_pages ${page}=${PROJECT_SOURCE_DIR}/docs/${page}.md)
    endforeach()
    set(doc_html)
    foreach(pair IN LISTS doc_pages)
        string(REPLACE "=" ";" pair ${pair})
        list(GET pair 0 name)
        list(GET pair 1 source)
        set(html ${CMAKE_BINARY_DIR}/docs-html/${name}.html)
        add_custom_command(OUTPUT ${html}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs-html
            COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/render_doc.sh ${CMARK_GFM} ${source} ${html}
            DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/render_doc.sh ${PROJECT_SOURCE_DIR}/packaging/windows/doc.css
            COMMENT "Rendering docs/${name}.html for the Windows package" VERBATIM)
        list(APPEND doc_html ${html})
    endforeach()
    add_custom_target(package_docs ALL DEPENDS ${doc_html})
    install(FILES ${doc_html} DESTINATION docs)
else()
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
endif()

# The package's name and its one folder; packaging/make_package.cmake makes it from this tree's
# install rules (scripts/package for both packages).
set(cabsignal_package cabsignal-${PROJECT_VERSION}-${cabsignal_system})

# The package as a user gets it: unpacked into an empty folder, every command run from there with
# the source and build trees hidden (tests/package/as_user.sh), the drive page in Chromium.
if(BUILD_TESTING)
    find_program(CHROMIUM NAMES chromium chromium-browser)
    find_program(NODE NAMES node nodejs)
    set(common_files drive_engine.js scenarios/ato_stations.toml scenarios/demo.toml
        scenarios/three_stations.toml scenarios/three_stations.csv docs/report.png)
    # The folders of this machine that the package must neither need nor name.
    set(hide ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set(user_env PAGE_TOOLS=${PROJECT_SOURCE_DIR}/tests/drive NODE=${NODE} CHROMIUM=${CHROMIUM})
    if(WIN32)
        set(name win32.package)
        set(format zip)
        set(package ${cabsignal_package}.zip)
        set(files README-windows.txt cabsignal.dll cabsignal64.dll cabsim.exe cabsim64.exe docs/index.html
            docs/scenarios.html docs/channels.html)
        set(programs cabsim.exe cabsim64.exe)
        set(system_libraries)
        list(APPEND user_env WINE_RUN=${PROJECT_SOURCE_DIR}/tests/win32/wine-run.sh
            WINE_PREFIX=${CMAKE_BINARY_DIR}/wineprefix)
    else()
        set(name package.linux)
        set(format tar.gz)
        set(package ${cabsignal_package}.tar.gz)
        set(files README.md libcabsignal.so cabsim docs/scenarios.md docs/channels.md)
        set(programs cabsim)
        set(system_libraries "-DSYSTEM_LIBRARIES=linux-vdso|ld-linux|libc\\.|libm\\.|libstdc\\+\\+|libgcc_s")
    endif()
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env ${user_env}
                ${CMAKE_COMMAND} -DMAKE_PACKAGE=${PROJECT_SOURCE_DIR}/packaging/make_package.cmake
                -DTREE=${CMAKE_BINARY_DIR} -DNAME=${cabsignal_package} -DFORMAT=${format} -DPACKAGE=${package} -DVERSION=${PROJECT_VERSION} -DOUT=${CMAKE_BINARY_DIR}/package-test
                "-DFILES=${common_files};${files}" "-DPROGRAMS=${programs}" "-DHIDE=${hide}"
                ${system_libraries}
                -P ${PROJECT_SOURCE_DIR}/tests/package/unpack_and_run.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    if(WIN32)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
endif()
