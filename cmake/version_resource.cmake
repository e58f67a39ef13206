# Windows release files.
# cabsignal_version_resource(TARGET FILE_NAME DESCRIPTION DLL|EXE): a version resource for a
# Windows target from packaging/version.rc.in, with the project's version, so that Properties >
# Details names the product, what the file is and its version.
function(cabsignal_version_resource target file description kind)
    set(version_name ${target})
    set(version_file ${file})
    set(version_description ${description})
    if(kind STREQUAL "DLL")
        set(version_file_type VFT_DLL)
    else()
        set(version_file_type VFT_APP)
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

# cabsignal_ship_stripped(TARGET): after each link the target is stripped in place and its debug
# information moved into TARGET_FILE.debug beside it, which the stripped file names (a GNU debug
# link), so a debugger finds it. The build and its tests use the file that ships.
function(cabsignal_ship_stripped target)
    # objcopy and strip stamp a PE file with the time they ran, unless SOURCE_DATE_EPOCH names one.
    set(fixed_time ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${fixed_time} ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${fixed_time} ${CMAKE_STRIP} --strip-unneeded $<TARGET_FILE_NAME:${target}>
        COMMAND ${fixed_time} ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Stripping $<TARGET_FILE_NAME:${target}>, its debug information beside it"
        VERBATIM)
endfunction()
