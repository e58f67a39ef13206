# The sweep report's page, style and script, embedded into a header at build time (as the run
# report's are, with the same embedding script). Defines SWEEP_HEADER.
set(SWEEP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SWEEP_HEADER ${REPORT_GENERATED_DIR}/sweep_assets.h)
add_custom_command(
    OUTPUT ${SWEEP_HEADER}
    COMMAND ${CMAKE_COMMAND}
            "-DFILES=kSweepHtml=${SWEEP_DIR}/sweep.html|kSweepCss=${SWEEP_DIR}/sweep.css|kSweepJs=${SWEEP_DIR}/sweep.js"
            -DOUT=${SWEEP_HEADER} -P ${EMBED}
    DEPENDS ${SWEEP_DIR}/sweep.html ${SWEEP_DIR}/sweep.css ${SWEEP_DIR}/sweep.js ${EMBED}
    COMMENT "Embedding the sweep report's page, style and script" VERBATIM)
