# The sweep report's page, style and script, embedded into a header at build time by the pages'
# one embedding function (sim/report/assets.cmake). Defines SWEEP_HEADER.
set(SWEEP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SWEEP_HEADER ${REPORT_GENERATED_DIR}/sweep_assets.h)
embed_assets(${SWEEP_HEADER} "the sweep report's page, style and script"
             kSweepHtml=${SWEEP_DIR}/sweep.html kSweepCss=${SWEEP_DIR}/sweep.css kSweepJs=${SWEEP_DIR}/sweep.js)
