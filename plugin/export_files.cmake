# Writes the linker's lists of the exports from the interface table in plugin/interface.h: the
# .def file (Windows: undecorated names at their ordinals) and the version script (ELF: the
# exports global, everything else local). OMIT leaves exports out, for a library that must lack
# one.
#   cmake -DTABLE=<interface.h> [-DDEF=<out.def>] [-DMAP=<out.map>] [-DOMIT=<name,...>] -P export_files.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" OMIT "${OMIT}")
file(READ ${TABLE} table)
string(REGEX MATCHALL "\n *X\\([0-9]+, [A-Za-z]+," rows "${table}")
set(def "EXPORTS\n")
set(names "")
set(count 0)
foreach(row IN LISTS rows)
    string(REGEX MATCH "X\\(([0-9]+), ([A-Za-z]+)," _ "${row}")
    math(EXPR count "${count} + 1")
    if(NOT CMAKE_MATCH_1 EQUAL count)
        message(FATAL_ERROR "${TABLE}: export ${CMAKE_MATCH_2} has ordinal ${CMAKE_MATCH_1}, expected ${count}: "
            "the table lists the exports in ordinal order, without gaps")
    endif()
    if(NOT CMAKE_MATCH_2 IN_LIST OMIT)
        string(APPEND def "    ${CMAKE_MATCH_2} @${CMAKE_MATCH_1}\n")
        string(APPEND names "    ${CMAKE_MATCH_2};\n")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${TABLE}: no export rows found")
endif()
# Written only when changed, so an unchanged table relinks nothing.
if(DEF)
    file(CONFIGURE OUTPUT ${DEF} CONTENT "${def}" @ONLY)
endif()
if(MAP)
    file(CONFIGURE OUTPUT ${MAP} CONTENT "{\n  global:\n${names}  local: *;\n};\n" @ONLY)
endif()
