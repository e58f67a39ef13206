/*
 * Keeps watch over calls into a library and turns a crash, a hang or an unexpected exit into one
 * line on standard error, then ends the process. Arm stores the finish hook, installs the platform
 * handlers and may start a watchdog thread, which samples the call counter and calls Fault when
 * one call lasts too long. Fault builds its message in a fixed buffer, writes out the pending log,
 * runs the hook and exits. Settle runs the same hook without a report, and gFaulting lets just one
 * of the two through. Disarm stops the thread before it clears the shared state.
 */
#include "sim/host/guard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/host/guard_platform.h"

namespace cabsim {

namespace {

Guard::Finish gFinish = nullptr;
void* gContext = nullptr;
int gLogFd = -1;
const char* gLogData = nullptr;
const size_t* gLogLength = nullptr;
std::atomic<bool> gFaulting{false};

// The watchdog: wakes a few times per timeout and compares the call counter with what it saw.
struct Watchdog {
    std::thread thread;
    std::mutex m;
    std::condition_variable wake;
    bool stop = false;
};
Watchdog* gWatchdog = nullptr;

// An async-signal-safe line builder: fixed room, digits by hand.
struct Line {
    char text[512];
    size_t n = 0;
    void Add(const char* s) {
        while (s != nullptr && *s != '\0' && n + 1 < sizeof text) text[n++] = *s++;
    }
    void Int(int64_t v) {
        char d[24];
        int k = 0;
        // Negating as unsigned keeps the smallest int64 valid, whose positive value does not fit
        // an int64.
        uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        do {
            d[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0 && k < 24);
        if (v < 0) Add("-");
        while (k > 0 && n + 1 < sizeof text) text[n++] = d[--k];
    }
    // Fixed point with `digits` decimals; values beyond what an int64 holds are shown as such.
    void Fixed(double v, int digits) {
        if (v != v) return Add("nan");
        double scale = 1.0;
        for (int i = 0; i < digits; ++i) scale *= 10.0;
        if (v * scale > 9.0e18 || v * scale < -9.0e18) return Add(v < 0 ? "-huge" : "huge");
        // Rounds half away from zero, as the cast truncates: 12.34 with one digit becomes 123.9,
        // then 123, printed as 12.3.
        int64_t s = static_cast<int64_t>(v * scale + (v < 0 ? -0.5 : 0.5));
        if (s < 0) {
            // The sign goes out before the split, since a whole part of 0 would lose it: -0.34
            // with one digit gives -3 and prints -0.3.
            Add("-");
            s = -s;
        }
        int64_t whole = s / static_cast<int64_t>(scale), frac = s % static_cast<int64_t>(scale);
        Int(whole);
        if (digits > 0) {
            Add(".");
            char d[16];
            // Filling from the right keeps leading zeros, so a fraction of 5 with three digits
            // prints as 005.
            for (int i = digits - 1; i >= 0; --i) {
                d[i] = static_cast<char>('0' + frac % 10);
                frac /= 10;
            }
            d[digits] = '\0';
            Add(d);
        }
    }
};

void WatchdogLoop(double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::duration<double>(timeoutSeconds);
    // A tenth of the timeout, held between 0.01 and 0.25 s: 0.5 s gives 0.05 s, 10 s gives 0.25 s.
    const auto tick = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(0.25, std::max(0.01, timeoutSeconds / 10.0))));
    uint64_t seen = 0;
    Clock::time_point since = Clock::now();
    std::unique_lock<std::mutex> lock(gWatchdog->m);
    while (!gWatchdog->stop) {
        // The wait has no predicate because an early wake merely takes one more sample.
        gWatchdog->wake.wait_for(lock, tick);
        if (gWatchdog->stop) break;
        uint64_t seq = Guard::Sequence();
        // An even counter means no call is running, and a new odd value means another call; both
        // restart the clock, so many short calls never add up to a hang.
        if ((seq & 1u) == 0 || seq != seen) {
            seen = seq;
            since = Clock::now();
            continue;
        }
        if (Clock::now() - since >= timeout) {
            Line l;
            l.Add("did not return within ");
            l.Fixed(timeoutSeconds, timeoutSeconds == static_cast<double>(static_cast<int64_t>(timeoutSeconds)) ? 0 : 1);
            l.Add(" s (--call-timeout)");
            l.text[l.n] = '\0';
            Guard::Fault(l.text);
        }
    }
}

}  // namespace

void Guard::Arm(double timeoutSeconds, Finish finish, void* context) {
    gFinish = finish;
    gContext = context;
    guard::Install();
    // Set after the hook and its context, so whoever sees the guard armed also sees them.
    armed_.store(true, std::memory_order_release);
#if defined(__EMSCRIPTEN__)
    timeoutSeconds = 0;  // a WebAssembly build has no threads: no watchdog
#endif
    if (timeoutSeconds > 0) {
        // Must be assigned before the thread starts, because the loop reaches its mutex through
        // this pointer.
        gWatchdog = new Watchdog;
        gWatchdog->thread = std::thread(WatchdogLoop, timeoutSeconds);
    }
}

void Guard::Disarm() {
    armed_.store(false, std::memory_order_release);
    if (gWatchdog != nullptr) {
        {
            // Under the mutex, stop cannot change between the loop's test and its wait, where the
            // notification would be missed.
            std::lock_guard<std::mutex> lock(gWatchdog->m);
            gWatchdog->stop = true;
        }
        gWatchdog->wake.notify_all();
        gWatchdog->thread.join();
        delete gWatchdog;
        gWatchdog = nullptr;
    }
    gLogFd = -1;
    gLogData = nullptr;
    gLogLength = nullptr;
    gFinish = nullptr;
    gContext = nullptr;
}

void Guard::PendingLog(std::FILE* file, const char* data, const size_t* length) {
    gLogFd = file != nullptr ? guard::Descriptor(file) : -1;
    gLogData = data;
    // The pointer is kept, not the count, so a fault writes whatever length holds at that moment;
    // both pointers must stay valid until replaced or disarmed.
    gLogLength = length;
}

void Guard::Say(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    guard::Write(guard::ErrorFd(), text, n);
}

void Guard::Settle() {
    if (gFaulting.exchange(true)) return;
    if (gFinish != nullptr) gFinish(gContext, false);
}

void Guard::Fault(const char* what) {
    // A second fault while the first is being reported (another thread, or the report itself)
    // only ends the process.
    if (gFaulting.exchange(true)) guard::ExitNow(kExitLibraryFault);
    Line l;
    l.Add("cabsim: library fault: ");
    if (InCall()) {
        l.Add(call_);
        l.Add(" ");
        l.Add(what);
    } else {
        l.Add(what);
        l.Add(" outside a call into the library (the last call was ");
        l.Add(call_ != nullptr ? call_ : "none");
        l.Add(")");
    }
    // Where the run stands: off the frame loop while it follows one, else as last placed.
    const Followed* const followed = followed_;
    const int64_t frame = followed != nullptr ? *followed->frame : frame_;
    const int64_t timeMs = followed != nullptr ? *followed->timeMs : timeMs_;
    const double position = followed != nullptr ? *followed->position : position_;
    // Any other negative frame, such as kNoPlace, adds no position at all.
    if (frame == -1) {
        l.Add(", before the first frame");
    } else if (frame >= 0) {
        l.Add(", at ");
        l.Fixed(static_cast<double>(timeMs) / 1000.0, 3);
        l.Add(" s, frame ");
        l.Int(frame);
        l.Add(", position ");
        l.Fixed(position, 1);
        l.Add(" m");
    }
    if (logLine_ >= 0) {
        l.Add(", log line ");
        l.Int(logLine_);
    }
    l.Add("\n");
    // The message goes first, so it is already out if writing the log or the hook faults in turn.
    guard::Write(guard::ErrorFd(), l.text, l.n);
    if (gLogFd >= 0 && gLogData != nullptr && gLogLength != nullptr) guard::Write(gLogFd, gLogData, *gLogLength);
    if (gFinish != nullptr) gFinish(gContext, true);
    guard::ExitNow(kExitLibraryFault);
}

}  // namespace cabsim
