// The guard on Windows: structured exceptions that nothing handles (access violations, stack
// overflows, ...), the C runtime's abort signal, console stop events, and an exit hook and the
// library's own imports of _exit and ExitProcess for a library that ends the process. The report is made on a thread of its own, so that a thread whose stack overflowed
// only has to wake it.
#include <windows.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host/guard.h"
#include "sim/host/guard_platform.h"
#include "sim/host/process.h"

namespace cabsim::guard {

namespace {

struct FatalException {
    DWORD code;
    const char* report;
};
const FatalException kFatal[] = {
    {EXCEPTION_ACCESS_VIOLATION, "crashed with an access violation (invalid memory access)"},
    {EXCEPTION_STACK_OVERFLOW, "crashed with a stack overflow"},
    {EXCEPTION_IN_PAGE_ERROR, "crashed with an in-page error (memory it could not read)"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "crashed with an illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "crashed with a privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "crashed with an integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "crashed with an integer overflow"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "crashed with a misaligned access"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "crashed with an array bounds fault"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "crashed with a floating-point division by zero"},
    {EXCEPTION_FLT_INVALID_OPERATION, "crashed with an invalid floating-point operation"},
    {EXCEPTION_FLT_OVERFLOW, "crashed with a floating-point overflow"},
    {EXCEPTION_FLT_UNDERFLOW, "crashed with a floating-point underflow"},
    {EXCEPTION_FLT_STACK_CHECK, "crashed with a floating-point stack fault"},
    {EXCEPTION_BREAKPOINT, "stopped at a breakpoint (int 3)"},
};
const char kUnknown[] = "crashed with an unhandled exception";

HANDLE gWake = nullptr;   // the faulting thread wakes the reporter
HANDLE gDone = nullptr;   // the reporter has settled a fault that is cabsim's own
const char* volatile gReport = nullptr;
volatile LONG gTaken = 0;

DWORD WINAPI Reporter(void*) {
    WaitForSingleObject(gWake, INFINITE);
    if (Guard::Armed() && Guard::InCall()) Guard::Fault(gReport);  // does not return
    // Not inside a library call: cabsim's own fault. The outputs are settled, then the
    // exception takes its default course.
    if (Guard::Armed()) Guard::Settle();
    SetEvent(gDone);
    return 0;
}

LONG WINAPI OnException(EXCEPTION_POINTERS* info) {
    if (InterlockedExchange(&gTaken, 1) != 0) Sleep(INFINITE);  // one report; the reporter ends the process
    const char* report = kUnknown;
    for (const FatalException& f : kFatal)
        if (f.code == info->ExceptionRecord->ExceptionCode) report = f.report;
    gReport = report;
    SetEvent(gWake);
    WaitForSingleObject(gDone, INFINITE);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A stack overflow is taken first, before the system walks the overflowed thread's frames for
// handlers: that walk needs more stack than the few kilobytes left (under wine it faults again and
// the thread dies without a report). No frame can recover from it, so nothing is lost.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    return OnException(info);
}

void OnAbort(int) {
    if (Guard::Armed() && Guard::InCall()) Guard::Fault("crashed with signal SIGABRT (aborted)");
    if (Guard::Armed()) Guard::Settle();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

// Stopped from outside (Ctrl+C, Ctrl+Break, the console closed): the outputs are settled
// (nothing new is left), then the process ends as an interrupted one does. It ends here rather
// than by the default handler, whose ExitProcess would run the exit hook below. A stop while the
// outputs are renamed into place waits for the renames (StopsHeld).
BOOL WINAPI OnStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    WaitWhileStopsHeld();
    if (!Guard::Armed()) return FALSE;
    Guard::Settle();
    ExitNow(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

void OnExit() {
    if (Guard::Armed()) Guard::Fault("ended the process itself (exit)");
}

// A library that calls _exit or ExitProcess ends the process past every exit hook, and under wine
// no module of cabsim hears of it either (no detach call reaches an executable's TLS callbacks):
// the library's own imports of them are pointed here. Under the guard that end is a library fault
// like any other; otherwise the process ends as the call asks.
void __cdecl LibraryExit(int status) {
    if (Guard::Armed()) Guard::Fault("ended the process itself (_exit)");
    ExitProcess(static_cast<UINT>(status));
}
void WINAPI LibraryExitProcess(UINT status) {
    if (Guard::Armed()) Guard::Fault("ended the process itself (ExitProcess)");
    ExitProcess(status);
}

}  // namespace

void WatchExits(void* module) {
    auto* base = static_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        if (d->OriginalFirstThunk == 0) continue;  // no names to go by
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            ULONG_PTR by = 0;
            if (std::strcmp(name, "_exit") == 0 || std::strcmp(name, "_Exit") == 0)
                by = reinterpret_cast<ULONG_PTR>(&LibraryExit);
            else if (std::strcmp(name, "ExitProcess") == 0)
                by = reinterpret_cast<ULONG_PTR>(&LibraryExitProcess);
            DWORD was = 0;
            if (by == 0 || !VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) continue;
            slots->u1.Function = by;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
        }
    }
}

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (gWake != nullptr && gDone != nullptr) {
        HANDLE reporter = CreateThread(nullptr, 1 << 16, Reporter, nullptr, 0, nullptr);
        if (reporter != nullptr) {
            CloseHandle(reporter);
            // Room for the handler on a thread whose stack overflowed.
            ULONG guarantee = 1 << 15;
            SetThreadStackGuarantee(&guarantee);
            SetUnhandledExceptionFilter(OnException);
            AddVectoredExceptionHandler(1, OnStackOverflow);
        }
    }
    SetConsoleCtrlHandler(OnStop, TRUE);
    std::signal(SIGABRT, OnAbort);
    std::atexit(OnExit);
}

void Write(int fd, const char* data, size_t length) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return;
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(h, data, static_cast<DWORD>(length), &n, nullptr) || n == 0) return;
        data += n;
        length -= n;
    }
}

// Ends at once: no exit hooks, and no detach call into a library that just faulted.
void ExitNow(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) Sleep(INFINITE);
}

int ErrorFd() { return _fileno(stderr); }

int Descriptor(std::FILE* f) { return _fileno(f); }

}  // namespace cabsim::guard
