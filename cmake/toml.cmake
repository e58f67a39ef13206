# toml++ (Debian's header-only package) as every tree compiles it: a copy of the packaged headers
# in the build tree with the project's patch applied (toml-whitespace.patch), so that the native,
# sanitizer, Windows, WebAssembly and fuzz builds all read scenarios through the mended parser.
# Defines the interface target cabsim_toml, whose include folder holds only toml++/.
# A patch that no longer applies stops the configure.
if(TARGET cabsim_toml)
    return()
endif()
# The host's headers even in a cross build: the package is the build machine's.
find_path(CABSIGNAL_TOML_PACKAGED toml++/toml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT CABSIGNAL_TOML_PACKAGED)
    message(FATAL_ERROR "toml++ headers not found (/usr/include/toml++/toml.h): run scripts/setup, which installs libtomlplusplus-dev")
endif()
find_program(CABSIGNAL_PATCH patch)
if(NOT CABSIGNAL_PATCH)
    message(FATAL_ERROR "the program 'patch' was not found: run scripts/setup, which installs it")
endif()
set(CABSIGNAL_TOML_PATCH ${CMAKE_CURRENT_LIST_DIR}/toml-whitespace.patch)
set(CABSIGNAL_TOML_DIR ${CMAKE_BINARY_DIR}/toml-patched)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CABSIGNAL_TOML_PATCH})

# The fingerprint of a folder of headers: each file's name and hash.
function(cabsignal_toml_fingerprint dir out)
    file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/toml++/*)
    list(SORT files)
    set(text "")
    foreach(f IN LISTS files)
        file(SHA256 ${dir}/${f} h)
        string(APPEND text "${f} ${h}\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The copy is made again when the packaged headers or the patch changed, or the copy itself did.
cabsignal_toml_fingerprint(${CABSIGNAL_TOML_PACKAGED} packaged)
file(SHA256 ${CABSIGNAL_TOML_PATCH} patch_hash)
set(stamp ${CABSIGNAL_TOML_DIR}/.fingerprint)
set(previous "")
set(current "")
if(EXISTS ${stamp})
    file(READ ${stamp} previous)
    cabsignal_toml_fingerprint(${CABSIGNAL_TOML_DIR} copied)
    set(current "${packaged}patch ${patch_hash}\n${copied}")
endif()
if(NOT previous STREQUAL current OR previous STREQUAL "")
    file(REMOVE_RECURSE ${CABSIGNAL_TOML_DIR})
    file(MAKE_DIRECTORY ${CABSIGNAL_TOML_DIR})
    file(COPY ${CABSIGNAL_TOML_PACKAGED}/toml++ DESTINATION ${CABSIGNAL_TOML_DIR})
    execute_process(COMMAND ${CABSIGNAL_PATCH} -p1 --forward --batch --no-backup-if-mismatch -i ${CABSIGNAL_TOML_PATCH}
                    WORKING_DIRECTORY ${CABSIGNAL_TOML_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        file(REMOVE_RECURSE ${CABSIGNAL_TOML_DIR})
        message(FATAL_ERROR "cmake/toml-whitespace.patch does not apply to the toml++ headers in "
                "${CABSIGNAL_TOML_PACKAGED}/toml++ (the package changed?): check whether that version still "
                "has the fault and update or drop the patch.\n${out}")
    endif()
    cabsignal_toml_fingerprint(${CABSIGNAL_TOML_DIR} copied)
    file(WRITE ${stamp} "${packaged}patch ${patch_hash}\n${copied}")
endif()

add_library(cabsim_toml INTERFACE)
target_include_directories(cabsim_toml SYSTEM INTERFACE ${CABSIGNAL_TOML_DIR})
target_compile_definitions(cabsim_toml INTERFACE TOML_HEADER_ONLY=1)
