# cabsim.exe in a folder named as a Windows user's folders are, with spaces and letters beyond
# ASCII: the program, its default library beside it, the scenario, the outputs, and a library
# given by such a path. Both runs must write the trace native cabsim writes.
#   cmake -DNATIVE=<cabsim> -DWINE_RUN=<wine-run.sh> -DPREFIX=<wine prefix> -DCABSIM=<cabsim.exe>
#         -DDLL=<cabsignal.dll> -DSCENARIO=<toml> -DOUT=<folder> -P unusual_paths.cmake
set(root "${OUT}/Zügé Ordner")
set(scenario "${root}/Strecken mit Leerzeichen/Fahrt über Land.toml")
set(results "${root}/Ausgabe ß")
set(library "${root}/Bibliothek ö/cabsignal.dll")
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY "${root}/Strecken mit Leerzeichen" "${root}/Bibliothek ö")
file(COPY_FILE ${CABSIM} "${root}/cabsim.exe")
file(COPY_FILE ${DLL} "${root}/cabsignal.dll")
file(COPY_FILE ${DLL} "${library}")
file(COPY_FILE ${SCENARIO} "${scenario}")

function(run)
    execute_process(COMMAND sh ${WINE_RUN} ${PREFIX} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN}\nexited ${rc}:\n${out}${err}")
    endif()
    set(stdout "${out}" PARENT_SCOPE)
endfunction()
function(same_trace csv)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/native.csv "${csv}" RESULT_VARIABLE differ)
    if(differ)
        message(FATAL_ERROR "${csv} differs from native cabsim's trace ${OUT}/native.csv")
    endif()
endfunction()

execute_process(COMMAND ${NATIVE} --quiet --no-progress ${SCENARIO} --csv ${OUT}/native.csv RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "native cabsim on ${SCENARIO} exited ${rc}")
endif()

# The copied program with the library beside it, the outputs by --out and --record.
run("${root}/cabsim.exe" --no-progress "${scenario}" --out "${results}" --record "${results}/Aufzeichnung é.calls")
if(NOT stdout MATCHES "library [^\n]*Zügé Ordner.cabsignal\\.dll")
    message(FATAL_ERROR "the summary does not name the library beside the program:\n${stdout}")
endif()
foreach(file "Fahrt über Land.csv" "Fahrt über Land.html" "Aufzeichnung é.calls")
    if(NOT EXISTS "${results}/${file}")
        message(FATAL_ERROR "${results}/${file} was not written:\n${stdout}")
    endif()
endforeach()
same_trace("${results}/Fahrt über Land.csv")

# The build tree's program with a library given by such a path.
run(${CABSIM} --quiet --no-progress --library "${library}" "${scenario}" --csv "${results}/zweite Fahrt ü.csv")
same_trace("${results}/zweite Fahrt ü.csv")

# Windows names are case-blind and take either slash: an output that is the scenario by another
# spelling, or that is another output so, is refused (exit 2) and the scenario stays as it was.
function(refused expect)
    execute_process(COMMAND sh ${WINE_RUN} ${PREFIX} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "${expect}")
        message(FATAL_ERROR "${ARGN}\nexited ${rc}, expected 2 and '${expect}':\n${out}${err}")
    endif()
endfunction()
set(other_spelling "${root}/STRECKEN MIT LEERZEICHEN\\Fahrt über Land.toml")
refused("is the scenario" ${CABSIM} --no-progress "${scenario}" --csv "${other_spelling}")
refused("the same file as --csv" ${CABSIM} --no-progress "${scenario}" --csv "${results}/Spur.csv"
        --html "${results}/SPUR.CSV")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCENARIO} "${scenario}" RESULT_VARIABLE changed)
if(changed)
    message(FATAL_ERROR "a refused run changed the scenario ${scenario}")
endif()
message(STATUS "both runs wrote native cabsim's trace under ${root}")
