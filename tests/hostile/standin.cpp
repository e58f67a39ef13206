// A stand-in plug-in that misbehaves in one way, chosen when it is built (HOSTILE_<WAY>): it
// exports the sixteen entry points, passes the driver's handles through and, from 1 s on the
// host clock, does the one thing a faulty library might. cabsim must name each fault and lose
// nothing.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "plugin/exports.h"

#if defined(_WIN32)
#include <windows.h>
[[maybe_unused]] static void PauseASecond() { Sleep(1000); }
#else
#include <unistd.h>
[[maybe_unused]] static void PauseASecond() { sleep(1); }
#endif

namespace {
int32_t gBrake = 0, gPower = 0, gReverser = 0;
int64_t gFrames = 0;
constexpr int32_t kFaultFrom = 1000;  // ms on the host clock

[[maybe_unused]] int Deeper(int n) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(n);
    return Deeper(n + 1) + pad[0];
}
}  // namespace

#if defined(HOSTILE_CRASH_LOADING)
// Runs when the library is loaded, before any export is called.
__attribute__((constructor)) void CrashWhileLoading() { *static_cast<volatile int*>(nullptr) = 1; }
#elif defined(HOSTILE_EXIT_LOADING)
__attribute__((constructor)) void ExitWhileLoading() { std::exit(0); }
#endif

ATS_API(void) Load() noexcept {}
ATS_API(void) Dispose() noexcept {}
ATS_API(int32_t) GetPluginVersion() noexcept {
#if defined(HOSTILE_VERSION)
    return 0x00010000;
#else
    return cabsignal::kPluginVersion;
#endif
}
ATS_API(void) SetVehicleSpec(ATS_VEHICLESPEC) noexcept {}
ATS_API(void) Initialize(int32_t) noexcept {
#if defined(HOSTILE_CRASH_INITIALIZE)
    *static_cast<volatile int*>(nullptr) = 1;
#endif
}
ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* panel, int32_t* sound) noexcept {
    ++gFrames;
    [[maybe_unused]] const bool fault = state.time >= kFaultFrom;
#if defined(HOSTILE_CRASH)
    if (fault) *static_cast<volatile int*>(nullptr) = 1;
#elif defined(HOSTILE_ABORT)
    if (fault) std::abort();
#elif defined(HOSTILE_OVERFLOW)
    if (fault) return HandleOutput{Deeper(0), 0, 0, 0};
#elif defined(HOSTILE_EXIT)
    if (fault) std::exit(0);
#elif defined(HOSTILE_QUICK_EXIT)
    if (fault) _exit(0);
#elif defined(HOSTILE_EXIT_PROCESS) && defined(_WIN32)
    if (fault) ExitProcess(0);
#elif defined(HOSTILE_HANG)
    if (fault)
        for (;;) PauseASecond();
#elif defined(HOSTILE_PAST_ARRAYS)
    // One entry past the end of the panel array and one before the sound array.
    if (fault) panel[256] = 1, sound[-1] = 7;
#elif defined(HOSTILE_CHATTY)
    std::printf("the library's own line on standard output\n");
    std::fflush(stdout);
#elif defined(HOSTILE_WILD)
    if (fault) return HandleOutput{-3, 99, 7, 0};
#elif defined(HOSTILE_INT_MAX)
    // Every entry at the extremes of int32, alternating frame by frame.
    const int32_t v = gFrames % 2 == 0 ? INT32_MAX : INT32_MIN;
    for (int i = 0; i < 256; ++i) panel[i] = sound[i] = v;
#endif
    (void)panel;
    (void)sound;
    return HandleOutput{gBrake, gPower, gReverser, 0};
}
ATS_API(void) SetPower(int32_t n) noexcept { gPower = n; }
ATS_API(void) SetBrake(int32_t n) noexcept { gBrake = n; }
ATS_API(void) SetReverser(int32_t n) noexcept { gReverser = n; }
ATS_API(void) KeyDown(int32_t) noexcept {}
ATS_API(void) KeyUp(int32_t) noexcept {}
ATS_API(void) HornBlow(int32_t) noexcept {}
ATS_API(void) DoorOpen() noexcept {}
ATS_API(void) DoorClose() noexcept {}
ATS_API(void) SetSignal(int32_t) noexcept {}
#if !defined(HOSTILE_MISSING_EXPORT)
ATS_API(void) SetBeaconData(ATS_BEACONDATA) noexcept {}
#endif
