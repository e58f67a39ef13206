# docs/lint.md is generated from the rule table; fails while the committed page differs.
#   -DCABSIM=<exe> -DPAGE=<docs/lint.md>
execute_process(COMMAND ${CABSIM} lint --docs RESULT_VARIABLE rc OUTPUT_VARIABLE out)
file(READ ${PAGE} committed)
if(NOT rc EQUAL 0 OR NOT out STREQUAL committed)
    message(FATAL_ERROR "${PAGE} differs from the rules; regenerate it with\n  cmake --build <build dir> --target lint_doc")
endif()
