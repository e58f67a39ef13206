// A tiny plug-in of this host interface that is correct but for one fault, chosen when it is
// built (FAULT_<NAME>, one of the table in tests/standin/standin.cmake; none: the clean
// stand-in). `cabsim validate` must fail each validator fault in exactly the check that names it
// and pass the clean one; cabsim must name each hostile fault and lose nothing.
//
// What it does when clean: the reserve arrays until the host passes its own (copied over on
// every change of address), the driver's handles passed through, the speed on panel 1, the host
// time in seconds on panel 2, a chime on sound 1 at every key press. The hostile faults start at
// 1 s on the host clock, after a run has begun; the validator faults at once.
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/interface.h"

#if defined(_WIN32)
#include <windows.h>
[[maybe_unused]] static void PauseASecond() { Sleep(1000); }
[[maybe_unused]] static void PauseMicroseconds(unsigned us) { Sleep((us + 999) / 1000); }
[[maybe_unused]] static unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
#include <unistd.h>
[[maybe_unused]] static void PauseASecond() { sleep(1); }
[[maybe_unused]] static void PauseMicroseconds(unsigned us) { usleep(us); }
[[maybe_unused]] static unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

#if defined(FAULT_CDECL)
#define POWER_CALL __cdecl  // where __stdcall is due: the caller's stack is left 4 bytes off
#else
#define POWER_CALL ATS_CALL
#endif

namespace {

constexpr int kEntries = 256;
constexpr int32_t kHostileFrom = 1000;  // ms on the host clock
int32_t reservePanel[kEntries];
int32_t reserveSound[kEntries];
int32_t* panel = reservePanel;
int32_t* sound = reserveSound;
HandleOutput handles{};
[[maybe_unused]] int32_t* previousPanel = nullptr;
[[maybe_unused]] int32_t lastTime = 0;
[[maybe_unused]] int64_t frames = 0;
[[maybe_unused]] bool disposed = false;

// A write through a pointer the compiler cannot know is null: it stays in the code.
[[maybe_unused]] void Crash() {
    volatile int32_t* volatile nowhere = nullptr;
    *nowhere = 1;
}

#if defined(FAULT_LATE_FILE)
// An empty file <what>-<process id> in the folder that CABSIGNAL_STANDIN_MARKS names, if any.
void Mark(const char* what) {
    const char* folder = std::getenv("CABSIGNAL_STANDIN_MARKS");
    if (folder == nullptr) return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%s-%lu", folder, what, ProcessId());
    if (std::FILE* f = std::fopen(path, "wb")) std::fclose(f);
}
#endif

#if defined(FAULT_OVERFLOW)
int Deeper(int n) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(n);
    return Deeper(n + 1) + pad[0];
}
#endif

void Adopt(int32_t*& current, int32_t* passed, const int32_t* reserve) {
    if (current == passed || passed == nullptr) return;
#if defined(FAULT_STALE_ARRAY)
    if (current == panel && current != reservePanel) previousPanel = current;
#endif
    current = passed;
    std::memcpy(current, reserve, sizeof(int32_t) * kEntries);
}

}  // namespace

#if defined(FAULT_CRASH_LOADING)
// Runs when the library is loaded, before any export is called.
__attribute__((constructor)) void CrashWhileLoading() { Crash(); }
#elif defined(FAULT_EXIT_LOADING)
__attribute__((constructor)) void ExitWhileLoading() { std::exit(0); }
#endif

ATS_API(void) Load() noexcept {
#if defined(FAULT_RELOAD)
    if (disposed) Crash();  // loaded again after Dispose, as a host does when it reloads a train
#endif
    for (int i = 0; i < kEntries; ++i) {
        reservePanel[i] = 0;
        reserveSound[i] = -10000;
    }
    panel = reservePanel;
    sound = reserveSound;
}
ATS_API(void) Dispose() noexcept { disposed = true; }
ATS_API(int32_t) GetPluginVersion() noexcept {
#if defined(FAULT_VERSION)
    return 0x00010000;
#else
    return cabsignal::kPluginVersion;
#endif
}
ATS_API(void) SetVehicleSpec(ATS_VEHICLESPEC) noexcept {}
ATS_API(void) Initialize(int32_t) noexcept {
#if defined(FAULT_CRASH_INITIALIZE)
    Crash();
#endif
    panel = reservePanel;
    sound = reserveSound;
}

ATS_API(HandleOutput) Elapse(ATS_VEHICLESTATE state, int32_t* hostPanel, int32_t* hostSound) noexcept {
    ++frames;
    [[maybe_unused]] const bool hostile = state.time >= kHostileFrom;
    Adopt(panel, hostPanel, reservePanel);
    Adopt(sound, hostSound, reserveSound);
    panel[1] = std::isfinite(state.speed) && std::fabs(state.speed) < 1000.0f ? static_cast<int32_t>(state.speed) : 0;
    panel[2] = state.time / 1000;
    // Validator faults: each wrong in one way a check is there to find.
#if defined(FAULT_PAST_PANEL)
    panel[kEntries] = 1;  // one past the panel array
#elif defined(FAULT_STALE_ARRAY)
    if (previousPanel != nullptr) previousPanel[5] = panel[2];  // last frame's array, after a new one came
#elif defined(FAULT_ALLOCATION)
    static void* volatile scratch;
    scratch = std::malloc(64);
    std::free(scratch);
#elif defined(FAULT_TIME_OF_DAY)
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    panel[9] = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000);
#elif defined(FAULT_NAN_CRASH)
    if (std::isnan(state.speed)) Crash();
#elif defined(FAULT_LOOP_BACKWARDS)
    if (state.time < lastTime) {
        volatile int spin = 0;
        for (;;) spin = spin + 1;
    }
    lastTime = state.time;
#elif defined(FAULT_REVERSER)
    // Brake and power passed through, but the direction turned: never the driver's reverser.
    return HandleOutput{handles.brake, handles.power, handles.reverser == 0 ? 1 : -handles.reverser, 0};
#elif defined(FAULT_SLOW_FRAMES)
    // One frame in 90 waits 1.1 ms: a typical frame stays fast, but more than 1 % of them take
    // longer than a host can spare.
    if (frames % 90 == 0) PauseMicroseconds(1100);
    // Hostile faults: what a faulty library might do in the middle of a run.
#elif defined(FAULT_CRASH)
    if (hostile) Crash();
#elif defined(FAULT_ABORT)
    if (hostile) std::abort();
#elif defined(FAULT_OVERFLOW)
    if (hostile) return HandleOutput{Deeper(0), 0, 0, 0};
#elif defined(FAULT_EXIT)
    if (hostile) std::exit(0);
#elif defined(FAULT_QUICK_EXIT)
    if (hostile) _exit(0);
#elif defined(FAULT_EXIT_PROCESS) && defined(_WIN32)
    if (hostile) ExitProcess(0);
#elif defined(FAULT_HANG)
    if (hostile)
        for (;;) PauseASecond();
#elif defined(FAULT_LATE_FILE)
    // Still at work a while after it started, as a long run is: the second mark is left only by
    // a process that nothing ended in the meantime.
    if (frames == 1) {
        Mark("started");
        PauseASecond();
        PauseASecond();
        Mark("late");
    }
#elif defined(FAULT_PAST_ARRAYS)
    // One entry past the end of the panel array and one before the sound array.
    if (hostile) hostPanel[256] = 1, hostSound[-1] = 7;
#elif defined(FAULT_CHATTY)
    std::printf("the library's own line on standard output\n");
    std::fflush(stdout);
#elif defined(FAULT_WILD)
    // Handles no driver gave and no vehicle has: a brake notch below release, a power notch
    // beyond any, a reverser position that does not exist.
    if (hostile) return HandleOutput{-3, 99, 7, 0};
#elif defined(FAULT_INT_MAX)
    // Every entry at the extremes of int32, alternating frame by frame.
    const int32_t v = frames % 2 == 0 ? INT32_MAX : INT32_MIN;
    for (int i = 0; i < kEntries; ++i) panel[i] = sound[i] = v;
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
ATS_API(void) HornBlow(int32_t) noexcept {}
ATS_API(void) DoorOpen() noexcept {}
ATS_API(void) DoorClose() noexcept {}
ATS_API(void) SetSignal(int32_t) noexcept {}
#if !defined(FAULT_MISSING_EXPORT)
ATS_API(void) SetBeaconData(ATS_BEACONDATA) noexcept {}
#endif
