#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "sim/cli/shell.h"
#include "sim/host/platform.h"

namespace cabsim {

namespace {
std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}
}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

std::FILE* StdoutAside() {
    std::fflush(stdout);
    const int own = _dup(_fileno(stdout));
    if (own < 0) return nullptr;
    _setmode(own, _O_BINARY);  // the trace is compared byte for byte
    // _dup2 onto descriptor 1 also points the process's standard output handle at standard
    // error, which is what a library's own C runtime writes through.
    if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        _close(own);
        return nullptr;
    }
    return _fdopen(own, "wb");
}

std::string ProgramDir() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return std::string();
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);  // a long path: try again with room for it
    }
    return Utf8Of(std::filesystem::path(name).parent_path());
}

bool OwnConsole() {
    // A command prompt shares its console with the programs it starts; Explorer gives each one
    // a console window of its own. A process started without a window (the validator's and
    // compare's children, a service) has a console but no window.
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2) == 1 && GetConsoleWindow() != nullptr;
}

void WaitForKey() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
    FlushConsoleInputBuffer(in);
    INPUT_RECORD r;
    DWORD n = 0;
    while (ReadConsoleInputW(in, &r, 1, &n) && n == 1)
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) return;
}

std::string ShellQuote(const std::string& word) {
    // No Windows file name holds a double quote; these are what cmd or PowerShell would read apart.
    if (!word.empty() && word.find_first_of(" \t&|<>^()%!;,='`$@{}") == std::string::npos) return word;
    return "\"" + word + "\"";
}

bool IsTerminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }

void UseUtf8(int& argc, char**& argv) {
    // The console's code page outlives the program: it is set back when cabsim ends.
    static UINT consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(consoleCodePage); });

    static std::vector<std::string> strings;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;  // keep what main was given
    strings.clear();
    for (int i = 0; i < n; ++i) strings.push_back(Narrow(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = n;
    argv = pointers.data();
}

}  // namespace cabsim
