/*
 * Three atomics hold the running call's text, its start time and whether it is still running;
 * GuardEnter and GuardLeave set them around a call. OnFatal, run on a crash, and Watch, a detached
 * thread that polls for overdue calls, read them, build a message in a Line on their own stack and
 * write it to gNotePath. ArmGuard has to come first, since it stores that path, installs OnFatal
 * and starts Watch.
 */
#include "sim/validate/guard.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <thread>

namespace cabsim::validate {

namespace {

char gNotePath[4096];
std::atomic<const char*> gCallText{nullptr};
std::atomic<int64_t> gEnteredNs{0};
std::atomic<bool> gInCall{false};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Async-signal-safe text building: no allocation, no stdio.
struct Line {
    char buf[512];
    size_t n = 0;
    // Stops at 511 characters, cutting longer text silently, so that Write has the last byte for
    // its newline. There is no terminator; n is the length.
    void Add(const char* s) {
        while (*s != '\0' && n + 1 < sizeof buf) buf[n++] = *s++;
    }
    void Add(int64_t v) {
        char digits[24];
        int k = 0;
        const bool neg = v < 0;
        // Unsigned negation is defined even for the most negative value. The digits are then
        // stored backwards, 305 as 5, 0, 3, and zero still yields one digit.
        uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        do {
            digits[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (neg) Add("-");
        while (k > 0 && n + 1 < sizeof buf) buf[n++] = digits[--k];
    }
    void Call() {
        const char* text = gCallText.load();
        if (!gInCall.load()) {
            Add("outside any call into the library (the last was ");
            Add(text != nullptr ? text : "none");
            Add(")");
            return;
        }
        Add("in ");
        Add(text);
    }
    void Write() {
        buf[n++] = '\n';
#if defined(_WIN32)
        HANDLE f = CreateFileA(gNotePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(f, buf, static_cast<DWORD>(n), &written, nullptr);
        CloseHandle(f);
#else
        const int fd = open(gNotePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return;
        ssize_t ignored = write(fd, buf, n);
        (void)ignored;
        close(fd);
#endif
    }
    void Hex(uint32_t v) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        Add("0x");
        for (int shift = 28; shift >= 0 && n + 1 < sizeof buf; shift -= 4) buf[n++] = kDigits[(v >> shift) & 15];
    }
};

#if defined(_WIN32)

// A structured exception nobody handles: note it, then let Windows end the process with it.
LONG WINAPI OnFatal(EXCEPTION_POINTERS* e) {
    Line l;
    l.Add("exception ");
    l.Hex(static_cast<uint32_t>(e->ExceptionRecord->ExceptionCode));
    l.Add(" ");
    l.Call();
    l.Write();
    return EXCEPTION_CONTINUE_SEARCH;
}

#else

void OnFatal(int sig) {
    Line l;
    l.Add("signal ");
    l.Add(static_cast<int64_t>(sig));
    const char* abbrev = sigabbrev_np(sig);
    if (abbrev != nullptr) {
        l.Add(" (SIG");
        l.Add(abbrev);
        l.Add(")");
    }
    l.Add(" ");
    l.Call();
    l.Write();
    // With the default action restored, the raised signal ends the process, so the parent sees the
    // original signal as the cause of death.
    signal(sig, SIG_DFL);
    raise(sig);
}

#endif

void Watch() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!gInCall.load()) continue;
        const int64_t since = NowNs() - gEnteredNs.load();
        // The limit is 3,000,000,000 ns, too large for a 32-bit int. Polling every 50 ms means a
        // hang is noticed shortly after the limit, not exactly at it.
        if (since < int64_t{kCallTimeoutMs} * 1000000) continue;
        Line l;
        l.Add("hung: call did not return within ");
        l.Add(static_cast<int64_t>(kCallTimeoutMs));
        l.Add(" ms ");
        l.Call();
        l.Write();
#if defined(_WIN32)
        TerminateProcess(GetCurrentProcess(), kHungExitCode);
#else
        kill(getpid(), SIGKILL);
#endif
    }
}

}  // namespace

void ArmGuard(const char* notePath) {
    std::strncpy(gNotePath, notePath, sizeof gNotePath - 1);
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);  // no dialog box, just the exit
    SetUnhandledExceptionFilter(OnFatal);
#else
    // Its own stack, so that a stack overflow in the library is still reported.
    static char altStack[65536];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    // An alternate stack applies only to the thread that sets it, here the caller of ArmGuard.
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = OnFatal;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigaction(sig, &sa, nullptr);
#endif
    std::thread(Watch).detach();
}

void GuardEnter(const char* call) {
    gCallText.store(call, std::memory_order_relaxed);
    gEnteredNs.store(NowNs(), std::memory_order_relaxed);
    // The flag is set last, with release order, so that when Watch sees it true it also sees this
    // call's start time. With an older time, a call made after a long pause could look hung at
    // once.
    gInCall.store(true, std::memory_order_release);
}

void GuardLeave() { gInCall.store(false, std::memory_order_release); }

}  // namespace cabsim::validate
