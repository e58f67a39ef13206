# Fails if the core library refers to any allocation, exception, lock, clock, random or I/O
# function: with none of them linked in, no frame and no event can use them.
execute_process(COMMAND ${NM} -u -P ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(forbidden
    "^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc)$"
    "^_Zn[wa]"                                   # operator new, new[]
    "^_Zd[la]"                                   # operator delete, delete[]
    "^__cxa_(allocate_exception|throw|rethrow|guard_acquire)$"  # throw; locked static init
    "^(pthread_|__gthread|_ZNSt5mutex|_ZNSt15recursive_mutex)"
    "^(time|clock|clock_gettime|gettimeofday|rand|srand|random|srandom)$"
    "^(open|open64|openat|close|read|write|fopen|fopen64|fclose|fread|fwrite|fflush|fputs|fputc|puts|putchar)$"
    "^(printf|fprintf|vprintf|vfprintf|__printf_chk|__fprintf_chk|perror|getenv|syscall)$"
    "^_ZSt(4cout|4cerr|4clog|4cin)"              # iostreams
    "^_ZNSo"                                     # std::ostream members
)
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ ]+ U" entry "${line}")
    if(NOT entry)
        continue()
    endif()
    string(REGEX REPLACE " U$" "" symbol "${entry}")
    foreach(pattern IN LISTS forbidden)
        if(symbol MATCHES "${pattern}")
            list(APPEND found "${symbol}")
        endif()
    endforeach()
endforeach()
if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "the core refers to forbidden functions:\n  ${shown}")
endif()
