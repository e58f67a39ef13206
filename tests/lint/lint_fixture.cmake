# Runs `cabsim lint` on one rule's fixture and compares the findings with the expected output;
# the fixture must trip its own rule and no other.
#   -DCABSIM=<exe> -DDIR=<fixture dir> -DNAME=<fixture name without .toml>
execute_process(COMMAND ${CABSIM} lint ${NAME}.toml WORKING_DIRECTORY ${DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "exit status ${rc}, expected 1 (findings)\n${out}${err}")
endif()
file(READ ${DIR}/${NAME}.expected expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "findings differ from ${NAME}.expected:\n--- got\n${out}--- expected\n${expected}")
endif()
string(REGEX MATCH "^R[0-9]+" id ${NAME})
string(REGEX MATCHALL "warning: R[0-9]+:" ids "${out}")
foreach(found ${ids})
    if(NOT found STREQUAL "warning: ${id}:")
        message(FATAL_ERROR "the fixture for ${id} also trips ${found}")
    endif()
endforeach()
