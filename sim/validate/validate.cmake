# cabsim validate and cabsim compare: the checks, their child processes, the comparison.
target_sources(cabsim_lib PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/check.cpp ${CMAKE_CURRENT_LIST_DIR}/checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/checks_interface.cpp ${CMAKE_CURRENT_LIST_DIR}/checks_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/checks_session.cpp ${CMAKE_CURRENT_LIST_DIR}/session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/guard.cpp ${CMAKE_CURRENT_LIST_DIR}/process_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp ${CMAKE_CURRENT_LIST_DIR}/compare.cpp)
# The allocation count replaces the C allocator in cabsim; the sanitizers own it in their build.
if(CABSIGNAL_SANITIZE)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp PROPERTIES COMPILE_DEFINITIONS CABSIM_COUNT_ALLOCATIONS=0)
else()
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp PROPERTIES COMPILE_DEFINITIONS CABSIM_COUNT_ALLOCATIONS=1)
endif()
