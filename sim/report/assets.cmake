# The pages' own files (markup, style, script) and uPlot go into headers in ${REPORT_GENERATED_DIR}
# at build time, so the page writers need nothing beside their binary. Defines embed_assets() and
# UPLOT_HEADER and REPORT_HEADER; included by cabsim's build and by the WebAssembly drive engine's.
set(EMBED_ASSETS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake)

# embed_assets(<header> <what, for the build's log> <kName=file>...): the header defines each
# kName as the file's text, written again whenever a file or the embedding script changes.
function(embed_assets header what)
    set(files "")
    set(deps "")
    foreach(item ${ARGN})
        string(FIND "${item}" "=" eq)
        math(EXPR from "${eq} + 1")
        string(SUBSTRING "${item}" ${from} -1 path)
        string(APPEND files "${item}|")
        list(APPEND deps ${path})
    endforeach()
    add_custom_command(
        OUTPUT ${header}
        COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" -DOUT=${header} -P ${EMBED_ASSETS_SCRIPT}
        DEPENDS ${deps} ${EMBED_ASSETS_SCRIPT}
        COMMENT "Embedding ${what}" VERBATIM)
endfunction()

set(UPLOT_DIR ${CMAKE_CURRENT_LIST_DIR}/node_modules/uplot/dist)
set(REPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(UPLOT_HEADER ${REPORT_GENERATED_DIR}/uplot_assets.h)
embed_assets(${UPLOT_HEADER} "uPlot into the report writer"
             kUplotJs=${UPLOT_DIR}/uPlot.iife.min.js kUplotCss=${UPLOT_DIR}/uPlot.min.css)
set(REPORT_HEADER ${REPORT_GENERATED_DIR}/report_assets.h)
# error_status.js is every page's first script: a script error shown on the page, not lost.
embed_assets(${REPORT_HEADER} "the report page, style and scripts into the report writer"
             kReportHtml=${REPORT_DIR}/report.html kReportCss=${REPORT_DIR}/report.css
             kErrorStatusJs=${REPORT_DIR}/error_status.js kCabJs=${REPORT_DIR}/cab.js
             kTimelineJs=${REPORT_DIR}/timeline.js kChartsJs=${REPORT_DIR}/charts.js kReportJs=${REPORT_DIR}/report.js)
