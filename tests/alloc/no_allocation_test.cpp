// No heap allocation anywhere in a long run of frames and events after Load. The test binary
// replaces the global allocation functions with counting ones; the core must not reach them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "fuzz/sequence.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
bool counting = false;
unsigned long allocations = 0;

void* Count(void* p) {
    if (counting) ++allocations;
    return p;
}
void* New(size_t n) {
    void* p = Count(__libc_malloc(n == 0 ? 1 : n));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* NewAligned(size_t n, std::align_val_t a) {
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(a), n == 0 ? 1 : n) != 0) throw std::bad_alloc();
    return Count(p);
}
}  // namespace

extern "C" void* malloc(size_t n) { return Count(__libc_malloc(n)); }
extern "C" void* calloc(size_t n, size_t m) { return Count(__libc_calloc(n, m)); }
extern "C" void* realloc(void* p, size_t n) { return Count(__libc_realloc(p, n)); }
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) { return New(n); }
void* operator new[](size_t n) { return New(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Count(__libc_malloc(n == 0 ? 1 : n)); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Count(__libc_malloc(n == 0 ? 1 : n)); }
void* operator new(size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return NewAligned(n, a); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }

namespace cabsignal::fuzz {
namespace {

// The counter itself works: an allocation inside the window is seen.
TEST(AllocationCounter, SeesAnAllocation) {
    allocations = 0;
    counting = true;
    void* volatile p = std::malloc(16);
    int* volatile q = new int(3);
    counting = false;
    std::free(p);
    delete q;
    EXPECT_EQ(allocations, 2u);
}

// Every entry point, in long runs of frames (ATO runs, wiper and rain, interventions, clock
// jumps, array changes, Initialize mid-run) after Load.
TEST(NoAllocation, AcrossLongRunsOfFramesAndEvents) {
    static Harness h;
    h.Start();
    h.Beacon(ATS_BEACONDATA{21, 0, 0.0f, 100});  // Warm the harness' own paths before counting.
    for (uint64_t seed : {7u, 11u, 13u}) {
        h.Start();
        Load();
        RandomSource src(seed);
        allocations = 0;
        counting = true;
        h.Run(src, 300000);
        counting = false;
        ASSERT_FALSE(h.failed()) << h.message();
        EXPECT_EQ(allocations, 0u) << "seed " << seed;
    }
}

}  // namespace
}  // namespace cabsignal::fuzz
