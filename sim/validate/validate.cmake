# cabsim validate: the checks, run in child processes (host/process.h).
target_sources(cabsim_lib PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/check.cpp ${CMAKE_CURRENT_LIST_DIR}/checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/checks_interface.cpp ${CMAKE_CURRENT_LIST_DIR}/checks_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/checks_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stack_x86.cpp)
# The allocation count replaces the C allocator in cabsim; the sanitizers own it in their build,
# and the Windows runtime's allocator is not replaced this way.
if(CABSIGNAL_SANITIZE OR WIN32)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp PROPERTIES COMPILE_DEFINITIONS CABSIM_COUNT_ALLOCATIONS=0)
else()
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/alloc_count.cpp PROPERTIES COMPILE_DEFINITIONS CABSIM_COUNT_ALLOCATIONS=1)
endif()
