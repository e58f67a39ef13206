# Writes the chart library's script and style sheet into a header as raw string literals.
file(READ ${JS} js)
file(READ ${CSS} css)
# A raw literal ends at )" followed by its delimiter; make sure neither file contains it.
string(FIND "${js}" ")uplot\"" bad_js)
string(FIND "${css}" ")uplot\"" bad_css)
if(NOT bad_js EQUAL -1 OR NOT bad_css EQUAL -1)
    message(FATAL_ERROR "chart assets contain the raw-string delimiter")
endif()
# MSVC-style length limits do not apply to GCC; one literal per file is fine.
file(WRITE ${OUT} "// Generated from the uPlot package; do not edit.\n#pragma once\n")
file(APPEND ${OUT} "inline constexpr const char kUplotJs[] = R\"uplot(${js})uplot\";\n")
file(APPEND ${OUT} "inline constexpr const char kUplotCss[] = R\"uplot(${css})uplot\";\n")
