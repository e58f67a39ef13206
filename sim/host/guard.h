// A faulty library is a named fault, not a dead cabsim. While armed, the guard watches every call
// into the library: a fatal signal inside a call, a call that does not return within the timeout,
// or the library ending the process itself is reported with the call, the frame, the time and the
// position, the pending call log is written out, the run's outputs are settled by the finish
// hook, and the process exits with status 3. A run stopped from outside (interrupt, terminate,
// hang-up) or a fault of cabsim's own also settles the outputs, then ends as the signal says.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cabsim {

inline constexpr int kExitLibraryFault = 3;
// How long one call into the library may take by default before it counts as hung (s); every
// command that calls the library takes it as --call-timeout.
inline constexpr double kDefaultCallTimeout = 10.0;

class Guard {
public:
    // Runs just before the process ends; must be async-signal-safe. `libraryFault`: the library
    // faulted (exit 3); otherwise the run was stopped or cabsim itself failed.
    using Finish = void (*)(void* context, bool libraryFault);

    // Starts watching; `timeoutSeconds` <= 0 watches for no hang. One guard at a time.
    static void Arm(double timeoutSeconds, Finish finish, void* context);
    static void Disarm();

    // Bracket every call into the library. A few plain stores and one atomic store each; the
    // watchdog thread reads the counter, so a call costs no system call. Brackets nest: the
    // outermost names the call (a host that describes its calls more fully than by the export's
    // name brackets the description around them), the inner ones count for nothing.
    [[gnu::always_inline]] static void Enter(const char* call) {
        if (depth_++ != 0) return;
        call_ = call;
        Tick();  // odd: in a call
    }
    [[gnu::always_inline]] static void Leave() {
        if (--depth_ != 0) return;
        Tick();
    }
    // The outermost bracket as Enter and Leave make it, for a caller that never holds a bracket
    // open around it (a frame loop's own calls): the depth it would count stays 0 throughout.
    [[gnu::always_inline]] static void EnterOutermost(const char* call) {
        assert(depth_ == 0);
        call_ = call;
        Tick();  // odd: in a call
    }
    [[gnu::always_inline]] static void LeaveOutermost() { Tick(); }

    // Where the run stands: the last frame (-1 before the first), its time and the position.
    // kNoPlace: a host without frames, whose call texts say where it stands.
    static constexpr int64_t kNoPlace = -2;
    static void Place(int64_t frame, int64_t timeMs, double position) {
        frame_ = frame;
        timeMs_ = timeMs;
        position_ = position;
        followed_ = nullptr;
    }
    // The same, read from where a frame loop keeps them when a fault is reported instead of
    // stored for every frame; until the next Place. Every call into the library finds them in
    // memory, as a call may read anything whose address the host has handed out.
    struct Followed {
        const int64_t* frame;
        const int64_t* timeMs;
        const double* position;
    };
    static void Follow(const Followed& where) {
        followedAt_ = where;
        followed_ = &followedAt_;
    }

    // The line of a call log being replayed (-1: none), named in a fault's message.
    static void LogLine(int64_t line) { logLine_ = line; }

    // The call log as far as it is not yet in its file: `*length` bytes at `data`, to go to
    // `file` (whose own buffer is kept empty) when the process ends from a fault; nullptr: none.
    static void PendingLog(std::FILE* file, const char* data, const size_t* length);

    // Writes `text` to standard error; async-signal-safe, for finish hooks.
    static void Say(const char* text);

    // Used by the platform side and the watchdog: reports the fault and ends the process.
    [[noreturn]] static void Fault(const char* what);
    // Runs the finish hook once for a run that ends without a library fault (stopped from outside,
    // or cabsim's own fault).
    static void Settle();
    static bool InCall() { return (seq_.load(std::memory_order_acquire) & 1u) != 0; }
    static bool Armed() { return armed_.load(std::memory_order_acquire); }
    static uint64_t Sequence() { return seq_.load(std::memory_order_acquire); }

private:
    // The counter the watchdog reads moves on: odd inside a call, even outside. Only the thread
    // that calls the library writes it, so a load and a store do without a locked add.
    [[gnu::always_inline]] static void Tick() {
        seq_.store(seq_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    static inline int depth_ = 0;
    static inline std::atomic<uint64_t> seq_{0};
    static inline std::atomic<bool> armed_{false};
    static inline const char* volatile call_ = nullptr;
    static inline volatile int64_t frame_ = -1;
    static inline volatile int64_t timeMs_ = 0;
    static inline volatile double position_ = 0.0;
    static inline Followed followedAt_{};
    static inline const Followed* volatile followed_ = nullptr;
    static inline volatile int64_t logLine_ = -1;
};

}  // namespace cabsim
