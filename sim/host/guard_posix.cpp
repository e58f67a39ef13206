// The guard on POSIX systems: fatal signals on an alternate stack (a library that overflows its
// stack is caught too), and exit hooks for a library that ends the process.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "sim/host/guard.h"
#include "sim/host/guard_platform.h"
#include "sim/host/stops_posix.h"

namespace cabsim::guard {

namespace {

struct FatalSignal {
    int number;
    const char* report;
};
const FatalSignal kFatal[] = {
    {SIGSEGV, "crashed with signal SIGSEGV (invalid memory access)"},
    {SIGBUS, "crashed with signal SIGBUS (bus error)"},
    {SIGFPE, "crashed with signal SIGFPE (arithmetic fault)"},
    {SIGILL, "crashed with signal SIGILL (illegal instruction)"},
    {SIGABRT, "crashed with signal SIGABRT (aborted)"},
    {SIGTRAP, "crashed with signal SIGTRAP (trap)"},
    {SIGSYS, "crashed with signal SIGSYS (bad system call)"},
};

#if !defined(__EMSCRIPTEN__)
alignas(16) char gAltStack[1 << 16];
#endif

void OnSignal(int sig) {
    if (Guard::Armed() && Guard::InCall()) {
        for (const FatalSignal& f : kFatal)
            if (f.number == sig) Guard::Fault(f.report);
    }
    // Not inside a library call: cabsim's own fault. The outputs are settled, then the signal
    // takes its default course.
    if (Guard::Armed()) Guard::Settle();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Stopped from outside: the outputs are settled (nothing new is left), then the signal takes its
// default course, so the exit status says how the run ended.
void OnStop(int sig) {
    if (Guard::Armed()) Guard::Settle();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnExit() {
    if (Guard::Armed()) Guard::Fault("ended the process itself (exit)");
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if !defined(__EMSCRIPTEN__)  // WebAssembly has no signals to take on a stack of their own
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    sigaltstack(&ss, nullptr);
#endif
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (const FatalSignal& f : kFatal) sigaction(f.number, &sa, nullptr);
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    for (int sig : kStopSignals) sigaction(sig, &stop, nullptr);
    std::atexit(OnExit);
#if !defined(__EMSCRIPTEN__)
    std::at_quick_exit(OnExit);
#endif
}

void Write(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void ExitNow(int status) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    for (;;) syscall(SYS_exit_group, status);  // not through _exit below
#else
    ::_exit(status);
#endif
}

int ErrorFd() { return STDERR_FILENO; }

int Descriptor(std::FILE* f) { return fileno(f); }

}  // namespace cabsim::guard

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// A library that calls _exit ends the process past every exit hook. cabsim exports this _exit
// of its own (sim/CMakeLists.txt), and the dynamic linker binds the library's call to it: under
// the guard that end is a library fault like any other.
extern "C" void _exit(int status) {
    if (cabsim::Guard::Armed()) cabsim::Guard::Fault("ended the process itself (_exit)");
    for (;;) syscall(SYS_exit_group, status);
}
#endif
