# What this tree was built from: one hash over the product's sources, written into
# sources.fingerprint once the tree's programs are built. A test that compares this tree's
# programs with another tree's first compares the two fingerprints (tests/same_sources.cmake), so
# a stale tree is refused, not compared.
file(GLOB_RECURSE fingerprinted CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/plugin/* ${PROJECT_SOURCE_DIR}/protection/* ${PROJECT_SOURCE_DIR}/autodrive/*
    ${PROJECT_SOURCE_DIR}/windshield/* ${PROJECT_SOURCE_DIR}/sim/* ${PROJECT_SOURCE_DIR}/cmake/*)
list(FILTER fingerprinted EXCLUDE REGEX "(^|/)node_modules/")
list(APPEND fingerprinted CMakeLists.txt)
list(SORT fingerprinted)
list(JOIN fingerprinted "\n" listed)
set(fingerprint_list ${CMAKE_BINARY_DIR}/sources.list)
file(CONFIGURE OUTPUT ${fingerprint_list} CONTENT "${listed}\n" @ONLY)
list(TRANSFORM fingerprinted PREPEND ${PROJECT_SOURCE_DIR}/)
# After the programs another tree compares against, so that a failed build leaves the old one.
set(fingerprint_after)
foreach(t cabsignal cabsim drive_engine cabsim_replay)
    if(TARGET ${t})
        list(APPEND fingerprint_after ${t})
    endif()
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sources.fingerprint
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DLIST=${fingerprint_list}
            -DOUT=${CMAKE_BINARY_DIR}/sources.fingerprint -P ${CMAKE_CURRENT_LIST_DIR}/write_fingerprint.cmake
    DEPENDS ${fingerprinted} ${fingerprint_list} ${fingerprint_after} ${CMAKE_CURRENT_LIST_DIR}/write_fingerprint.cmake
    COMMENT "Fingerprinting the sources this tree was built from" VERBATIM)
add_custom_target(sources_fingerprint ALL DEPENDS ${CMAKE_BINARY_DIR}/sources.fingerprint)
