# Every check that `cabsim validate --list` names has a stand-in fault that fails it in this tree,
# and every fault names a check that exists.
#   cmake -DCABSIM=<cabsim> "-DCOVERED=<the checks the tree's stand-in faults fail>"
#         "-DNOT_HERE=<checks this tree skips>" -P every_check_has_a_standin.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CABSIM} validate --list RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Each check's line: its id, its strictness, its description.
string(REGEX MATCHALL "(^|\n)[a-z-]+ +[0-9] " listed "${out}")
set(ids "")
foreach(line IN LISTS listed)
    string(REGEX REPLACE "^\n?([a-z-]+) .*" "\\1" id "${line}")
    list(APPEND ids ${id})
endforeach()
if(NOT rc EQUAL 0 OR NOT ids)
    message(FATAL_ERROR "cabsim validate --list listed no checks (exit ${rc}):\n${out}${err}")
endif()
set(missing ${ids})
if(COVERED OR NOT_HERE)
    list(REMOVE_ITEM missing ${COVERED} ${NOT_HERE})
endif()
if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "no stand-in fails ${missing}: add a fault to tests/standin/standin.cpp and its row, "
            "naming the check, to tests/standin/standin.cmake")
endif()
set(unknown ${COVERED} ${NOT_HERE})
list(REMOVE_ITEM unknown ${ids})
if(unknown)
    list(JOIN unknown ", " unknown)
    message(FATAL_ERROR "stand-in faults name checks that cabsim validate does not list: ${unknown}")
endif()
list(LENGTH ids n)
message(STATUS "each of the ${n} checks has a stand-in fault that fails it")
