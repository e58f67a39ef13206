# The one stand-in plug-in (standin.cpp) and its faults, shared by tests/validate (each validator
# fault fails exactly its check), tests/hostile and the Windows trees (cabsim names each hostile
# fault and loses nothing).
set(CABSIGNAL_STANDIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/standin.cpp)

# fault | the only validator check it fails at strictness 2 ("none": it passes them all; "-":
# a hostile fault, for cabsim's guard) | where it builds (all; win32: 32-bit Windows only; windows: both Windows trees)
set(CABSIGNAL_STANDIN_FAULTS
    "clean|none|all"
    "missing_export|interface|all"
    "cdecl|interface|win32"
    "reload|start-up|all"
    "past_panel|array-bounds|all"
    "stale_array|stale-array|all"
    "allocation|no-allocation|all"
    "nan_crash|hostile-values|all"
    "loop_backwards|time-backwards|all"
    "time_of_day|determinism|all"
    "slow_frames|frame-cost|all"
    "wild|handles|all"
    "reverser|handles|all"
    "crash|-|all"
    "crash_loading|-|all"
    "crash_initialize|-|all"
    "exit_loading|-|all"
    "abort|-|all"
    "overflow|-|all"
    "exit|-|all"
    "quick_exit|-|all"
    "exit_process|-|windows"
    "hang|-|all"
    "late_file|-|all"
    "int_max|-|all"
    "version|-|all"
    "chatty|-|all"
    "past_arrays|-|all")

# cabsignal_standin_check(<fault> <variable>): the check the fault fails ("none" or "-"), or a
# configure error for a fault the table does not have.
function(cabsignal_standin_check fault var)
    foreach(row IN LISTS CABSIGNAL_STANDIN_FAULTS)
        string(REPLACE "|" ";" parts "${row}")
        list(GET parts 0 name)
        if(name STREQUAL fault)
            list(GET parts 1 check)
            set(${var} ${check} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no stand-in fault ${fault}: add it to tests/standin/standin.cmake and standin.cpp")
endfunction()

# cabsignal_standin(<target> <fault> [FOREIGN]): the stand-in with that fault, as the library
# kind a host loads. FOREIGN: built as a user's own build would be (no sanitizers, no warnings
# held to errors), so that its fault reaches cabsim's guard as it would in the field.
function(cabsignal_standin target fault)
    cmake_parse_arguments(arg "FOREIGN" "" "" ${ARGN})
    cabsignal_standin_check(${fault} check)
    add_library(${target} SHARED ${CABSIGNAL_STANDIN_SOURCE})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    if(NOT fault STREQUAL "clean")
        string(TOUPPER ${fault} FAULT)
        target_compile_definitions(${target} PRIVATE FAULT_${FAULT})
    endif()
    if(WIN32 AND fault STREQUAL "missing_export")
        cabsignal_plugin_library(${target} OMIT SetBeaconData)
    elseif(WIN32)
        cabsignal_plugin_library(${target})
    endif()
    if(arg_FOREIGN)
        target_compile_options(${target} PRIVATE -O1 -w)
        if(NOT WIN32)
            target_compile_options(${target} PRIVATE -fno-sanitize=all)
            target_link_options(${target} PRIVATE -fno-sanitize=all)
        endif()
    else()
        cabsignal_apply_flags(${target})
    endif()
endfunction()
