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

}  // namespace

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
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(L'\0');
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &si, &pi);
    CloseHandle(out);
    if (!started) {
        r.describe = "cannot start " + argv[0] + ": error " + std::to_string(GetLastError());
        return r;
    }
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
