#include "sim/validate/alloc_count.h"

#if CABSIM_COUNT_ALLOCATIONS
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// The window is open only around a call into the library on the main thread; nothing else runs
// then (the guard's watchdog thread only sleeps and reads).
volatile bool counting = false;
volatile uint64_t allocations = 0;
void* Count(void* p) {
    if (counting) allocations = allocations + 1;
    return p;
}
}  // namespace

// The C++ allocation functions of libstdc++ end in malloc, so these see `new` as well.
extern "C" void* malloc(size_t n) { return Count(__libc_malloc(n)); }
extern "C" void* calloc(size_t n, size_t m) { return Count(__libc_calloc(n, m)); }
extern "C" void* realloc(void* p, size_t n) { return Count(__libc_realloc(p, n)); }
extern "C" void* memalign(size_t a, size_t n) { return Count(__libc_memalign(a, n)); }
extern "C" void* aligned_alloc(size_t a, size_t n) { return Count(__libc_memalign(a, n)); }
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = Count(p);
    return 0;
}
extern "C" void free(void* p) { __libc_free(p); }

namespace cabsim::validate {
bool AllocCountAvailable() { return true; }
void AllocCountOpen() {
    allocations = 0;
    counting = true;
}
uint64_t AllocCountClose() {
    counting = false;
    return allocations;
}
}  // namespace cabsim::validate

#else

namespace cabsim::validate {
bool AllocCountAvailable() { return false; }
void AllocCountOpen() {}
uint64_t AllocCountClose() { return 0; }
}  // namespace cabsim::validate

#endif
