// A tiny plug-in of this host interface that is correct but for one fault, chosen at build time
// (FAULT_...; none: the clean stand-in). `cabsim validate` must fail each fault in the check
// that names it and pass the clean one.
//
// What it does when clean: the reserve arrays until the host passes its own (copied over on
// every change of address), the driver's handles passed through, the speed on panel 1, the host
// time in seconds on panel 2, a chime on sound 1 at every key press.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugin/interface.h"

#if defined(FAULT_CDECL)
#define POWER_CALL __cdecl  // where __stdcall is due: the caller's stack is left 4 bytes off
#else
#define POWER_CALL ATS_CALL
#endif

namespace {

constexpr int kEntries = 256;
int32_t reservePanel[kEntries];
int32_t reserveSound[kEntries];
int32_t* panel = reservePanel;
int32_t* sound = reserveSound;
HandleOutput handles{};
[[maybe_unused]] int32_t* previousPanel = nullptr;
[[maybe_unused]] int32_t lastTime = 0;

void Adopt(int32_t*& current, int32_t* passed, const int32_t* reserve) {
    if (current == passed || passed == nullptr) return;
#if defined(FAULT_STALE_ARRAY)
    if (current == panel && current != reservePanel) previousPanel = current;
#endif
    current = passed;
    std::memcpy(current, reserve, sizeof(int32_t) * kEntries);
}

}  // namespace

ATS_API(void) Load() noexcept {
    for (int i = 0; i < kEntries; ++i) {
        reservePanel[i] = 0;
        reserveSound[i] = -10000;
    }
    panel = reservePanel;
    sound = reserveSound;
}
ATS_API(void) Dispose() noexcept {}
ATS_API(int32_t) GetPluginVersion() noexcept { return cabsignal::kPluginVersion; }
ATS_API(void) SetVehicleSpec(ATS_VEHICLESPEC) noexcept {}
ATS_API(void) Initialize(int32_t) noexcept {
    panel = reservePanel;
    sound = reserveSound;
}

ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* hostPanel, int32_t* hostSound) noexcept {
    Adopt(panel, hostPanel, reservePanel);
    Adopt(sound, hostSound, reserveSound);
    panel[1] = std::isfinite(state.speed) && std::fabs(state.speed) < 1000.0f ? static_cast<int32_t>(state.speed) : 0;
    panel[2] = state.time / 1000;
#if defined(FAULT_PAST_PANEL)
    panel[kEntries] = 1;  // one past the panel array
#endif
#if defined(FAULT_STALE_ARRAY)
    if (previousPanel != nullptr) previousPanel[5] = panel[2];  // last frame's array, after a new one came
#endif
#if defined(FAULT_ALLOCATION)
    static void* volatile scratch;
    scratch = std::malloc(64);
    std::free(scratch);
#endif
#if defined(FAULT_TIME_OF_DAY)
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    panel[9] = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000);
#endif
#if defined(FAULT_NAN_CRASH)
    if (std::isnan(state.speed)) {
        volatile int32_t* volatile nowhere = nullptr;
        *nowhere = 1;
    }
#endif
#if defined(FAULT_LOOP_BACKWARDS)
    if (state.time < lastTime) {
        volatile int spin = 0;
        for (;;) spin = spin + 1;
    }
    lastTime = state.time;
#endif
    return handles;
}

extern "C"
#if !defined(_WIN32)
    __attribute__((visibility("default")))
#endif
    void POWER_CALL SetPower(int32_t notch) noexcept {
    handles.power = notch;
}
ATS_API(void) SetBrake(int32_t notch) noexcept { handles.brake = notch; }
ATS_API(void) SetReverser(int32_t position) noexcept { handles.reverser = position; }
ATS_API(void) KeyDown(int32_t) noexcept { sound[1] = 1; }
ATS_API(void) KeyUp(int32_t) noexcept {}
#if !defined(FAULT_MISSING_EXPORT)
ATS_API(void) HornBlow(int32_t) noexcept {}
#endif
ATS_API(void) DoorOpen() noexcept {}
ATS_API(void) DoorClose() noexcept {}
ATS_API(void) SetSignal(int32_t) noexcept {}
ATS_API(void) SetBeaconData(ATS_BEACONDATA) noexcept {}
