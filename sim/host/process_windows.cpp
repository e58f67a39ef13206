#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "sim/host/platform.h"
#include "sim/host/process.h"

namespace cabsim {

namespace {

std::wstring Wide(const std::string& utf8) { return PathOf(utf8).wstring(); }

// One argument quoted the way the C runtime splits a command line.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The job every child is started in. Its one handle is this process's own (not inherited), and
// the system closes it however the process ends, Ctrl+C and being killed outright included: the
// job then ends every process in it, the children's own children too, which are in it from birth.
// nullptr when the system gives no job: the children are then not tied.
HANDLE ChildJob() {
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j == nullptr) return j;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(j);
            return HANDLE{nullptr};
        }
        return j;
    }();
    return job;
}

// A stop from outside (Ctrl+C, Ctrl+Break, the console closed) while a command's hook is set:
// the children end with the job, the hook settles, and the process ends as an interrupted one
// does. The handler runs in a thread of its own; it waits while stops are held.
SRWLOCK gHeld = SRWLOCK_INIT;
std::atomic<StopHook> gSettle{nullptr};
std::atomic<const void*> gSettleContext{nullptr};

// The outermost hold of this thread takes the lock; an inner one ending leaves it taken.
thread_local int tHolds = 0;

BOOL WINAPI OnStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // No hook: the stop takes its course through the next handler, once no hold lives.
    if (gSettle.load() == nullptr) {
        WaitWhileStopsHeld();
        return FALSE;
    }
    AcquireSRWLockExclusive(&gHeld);
    if (HANDLE job = ChildJob(); job != nullptr) TerminateJobObject(job, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    if (const StopHook settle = gSettle.load(); settle != nullptr) settle(gSettleContext.load());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

void InstallOnStop() {
    static const bool installed = SetConsoleCtrlHandler(OnStop, TRUE) != 0;
    (void)installed;
}

}  // namespace

void SettleOnStop(StopHook settle, const void* context) {
    InstallOnStop();
    gSettle.store(nullptr);  // never the new hook with the old context
    gSettleContext.store(context);
    gSettle.store(settle);
}

StopsHeld::StopsHeld() {
    if (tHolds++ > 0) return;
    InstallOnStop();
    AcquireSRWLockExclusive(&gHeld);
}

StopsHeld::~StopsHeld() {
    if (--tHolds == 0) ReleaseSRWLockExclusive(&gHeld);
}

void WaitWhileStopsHeld() {
    AcquireSRWLockShared(&gHeld);
    ReleaseSRWLockShared(&gHeld);
}

// Nothing to do in the child: its parent put it in a job that ends with the parent (RunChild).
void EndWithParent() {}

std::string SelfPath() {
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, sizeof buf / sizeof buf[0]);
    if (n == 0 || n >= sizeof buf / sizeof buf[0]) return std::string();
    return Utf8Of(std::filesystem::path(std::wstring(buf, n)));
}

ChildExit RunChild(const std::vector<std::string>& argv, const std::string& outputPath, double timeoutSeconds) {
    ChildExit r;
    std::wstring line;
    for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + Quoted(Wide(a));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        r.describe = "cannot write " + outputPath;
        return r;
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nullptr;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = out;
    // The child inherits its output and nothing else: not the output of a child started beside it
    // (sweep's jobs), which it would otherwise keep open, and so undeletable, for as long as it runs.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &out, sizeof out, nullptr,
                                   nullptr)) {
        r.describe = "cannot start " + argv[0] + ": error " + std::to_string(GetLastError());
        CloseHandle(out);
        return r;
    }
    PROCESS_INFORMATION pi{};
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(L'\0');
    // Started suspended, so that it is in the job before it runs a single instruction (and before
    // it can start a process of its own outside it).
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        nullptr, &si.StartupInfo, &pi);
    DeleteProcThreadAttributeList(si.lpAttributeList);
    CloseHandle(out);
    if (!started) {
        r.describe = "cannot start " + argv[0] + ": error " + std::to_string(GetLastError());
        return r;
    }
    // A system that refuses the job (one without nested jobs, with this process in a job of its
    // own) still runs the child, untied as before.
    if (HANDLE job = ChildJob(); job != nullptr) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    const DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutSeconds * 1000.0));
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        r.how = ChildExit::TimedOut;
        char text[64];
        std::snprintf(text, sizeof text, "timed out after %g s", timeoutSeconds);
        r.describe = text;
        return r;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    // Exception codes (0xC...) are how Windows ends a crashed process: the signal's counterpart.
    char text[64];
    if (code >= 0xC0000000u) {
        r.how = ChildExit::Signalled;
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    } else {
        r.how = ChildExit::Exited;
        std::snprintf(text, sizeof text, "exit status %lu", static_cast<unsigned long>(code));
    }
    r.code = static_cast<int>(code);
    r.describe = text;
    return r;
}

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path p =
            base / ("cabsim-validate-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(GetTickCount()));
        if (std::filesystem::create_directory(p, ec)) {
            path_ = Utf8Of(p);
            return;
        }
    }
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(PathOf(path_), ec);
}

}  // namespace cabsim
