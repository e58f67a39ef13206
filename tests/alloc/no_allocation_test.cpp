// No heap allocation anywhere in a long run of frames and events after Load. The test binary
// replaces the global allocation functions with counting ones; the core must not reach them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "plugin/atsplugin.h"
#include "sim/session/core_checks.h"
#include "sim/session/core_target.h"
#include "sim/session/observers.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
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
// Straight from the C library: a posix_memalign of this program's would be a second replacement
// beside the validator's counter in cabsim's library, which the linker would then pull in.
void* NewAligned(size_t n, std::align_val_t a) {
    void* p = __libc_memalign(static_cast<size_t>(a), n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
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

namespace cabsim {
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

// Counts only inside the calls into the core: the session's own bookkeeping and the observers'
// messages are the host's.
class CountInCalls : public SessionObserver {
public:
    void Before(const Session&) override { counting = true; }
    bool After(const Session&) override {
        counting = false;
        return true;
    }
};

// Every entry point, in long arbitrary sessions (ATO runs, wiper and rain, interventions, clock
// jumps, array changes, Initialize, Dispose and Load mid-run) after Load.
TEST(NoAllocation, AcrossLongRunsOfFramesAndEvents) {
    for (uint64_t seed : {7u, 11u, 13u}) {
        cabsignal::ResetAllModules();
        cabsignal::Load();
        CoreTarget core;
        RandomSource values(seed);
        Session session(core, SessionPlan{seed, 300000, kBatteryVehicle, Values::Arbitrary}, values);
        static InProcessChecks checks;
        checks = InProcessChecks{};
        CountInCalls count;
        std::vector<SessionObserver*> observers = checks.Observers();
        observers.insert(observers.begin(), &count);
        allocations = 0;
        session.Run(observers);
        counting = false;
        ASSERT_EQ(checks.Fault(), "") << "seed " << seed;
        EXPECT_EQ(allocations, 0u) << "seed " << seed;
    }
}

}  // namespace
}  // namespace cabsim
