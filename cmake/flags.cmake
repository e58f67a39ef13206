# Warnings are errors; floating point is plain IEEE float32/float64 on every target: nothing is
# contracted into fused multiply-adds, and 32-bit x86 computes in SSE2 rather than x87.
set(CABSIGNAL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wno-sign-conversion)
set(CABSIGNAL_FP -ffp-contract=off)
# (Emscripten calls its target x86, but WebAssembly has IEEE float32/float64 arithmetic of its own.)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" AND NOT EMSCRIPTEN)
    list(APPEND CABSIGNAL_FP -msse2 -mfpmath=sse)
endif()

# No object holds the folder it was built in: debug information and __FILE__ name files from the
# top of the sources, so the same sources built in any folder give the same bytes (the shipped
# files' build ids and debug links are hashes over that information). Link-time optimisation
# compiles again when it links, so the link is told too.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
add_link_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(CABSIGNAL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

function(cabsignal_apply_flags target)
    target_compile_options(${target} PRIVATE ${CABSIGNAL_WARNINGS} ${CABSIGNAL_FP})
endfunction()
