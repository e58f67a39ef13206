# uPlot and the report's own front end, embedded into headers in ${REPORT_GENERATED_DIR} at build
# time, so the report writer needs nothing beside its binary. Defines UPLOT_HEADER and
# REPORT_HEADER; included by cabsim's build and by the WebAssembly drive engine's.
set(UPLOT_DIR ${CMAKE_CURRENT_LIST_DIR}/node_modules/uplot/dist)
set(REPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(EMBED ${REPORT_DIR}/embed_assets.cmake)
set(UPLOT_HEADER ${REPORT_GENERATED_DIR}/uplot_assets.h)
add_custom_command(
    OUTPUT ${UPLOT_HEADER}
    COMMAND ${CMAKE_COMMAND} "-DFILES=kUplotJs=${UPLOT_DIR}/uPlot.iife.min.js|kUplotCss=${UPLOT_DIR}/uPlot.min.css"
            -DOUT=${UPLOT_HEADER} -P ${EMBED}
    DEPENDS ${UPLOT_DIR}/uPlot.iife.min.js ${UPLOT_DIR}/uPlot.min.css ${EMBED}
    COMMENT "Embedding uPlot into the report writer" VERBATIM)
set(REPORT_ASSETS html=report.html css=report.css cab=cab.js timeline=timeline.js charts=charts.js page=report.js)
set(REPORT_FILES "")
set(REPORT_DEPS "")
foreach(item ${REPORT_ASSETS})
    string(REPLACE "=" ";" kv ${item})
    list(GET kv 0 key)
    list(GET kv 1 file)
    set(names_html kReportHtml)
    set(names_css kReportCss)
    set(names_cab kCabJs)
    set(names_timeline kTimelineJs)
    set(names_charts kChartsJs)
    set(names_page kReportJs)
    string(APPEND REPORT_FILES "${names_${key}}=${REPORT_DIR}/${file}|")
    list(APPEND REPORT_DEPS ${REPORT_DIR}/${file})
endforeach()
set(REPORT_HEADER ${REPORT_GENERATED_DIR}/report_assets.h)
add_custom_command(
    OUTPUT ${REPORT_HEADER}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${REPORT_FILES}" -DOUT=${REPORT_HEADER} -P ${EMBED}
    DEPENDS ${REPORT_DEPS} ${EMBED}
    COMMENT "Embedding the report page, style and scripts into the report writer" VERBATIM)

