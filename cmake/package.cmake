# Release packages, made from the native and the 32-bit Windows trees (bash scripts/package,
# through packaging/make_package.cmake): one folder cabsignal-<version>-<system> with the libraries, cabsim, the
# scenarios and the docs, the program beside its library so that it finds it without options.
#   linux-x86_64 (tar.gz): libcabsignal.so, cabsim
#   windows (zip): cabsignal.dll, cabsim.exe, and cabsignal64.dll, cabsim64.exe from the win64 tree
if(CABSIGNAL_SANITIZE OR NOT CABSIGNAL_TOOLS OR EMSCRIPTEN OR (WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4))
    return()
endif()

# The package takes files from the trees the preset names (cmake/trees.cmake).
set(package_trees CABSIGNAL_WASM_DIR)
if(WIN32)
    list(APPEND package_trees CABSIGNAL_WIN64_DIR)
endif()
foreach(tree IN LISTS package_trees)
    if(NOT ${tree})
        message(FATAL_ERROR "${tree} is not set, and the package takes files from that tree: configure with "
                "the preset (cmake --preset <name>), or with -D${tree}=<that build tree>")
    endif()
endforeach()
if(WIN32)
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
