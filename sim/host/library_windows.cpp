#include <windows.h>

#include <cstdint>
#include <cstring>

#include "sim/host/guard_platform.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"

namespace cabsim {

namespace {
std::string Describe(DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = "error " + std::to_string(code);
    if (text != nullptr) {
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string u(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, u.data(), n, nullptr, nullptr);
        while (!u.empty() && (u.back() == '\n' || u.back() == '\r' || u.back() == ' ' || u.back() == '.')) u.pop_back();
        out = u + " (" + out + ")";
        LocalFree(text);
    }
    return out;
}

// Why a file that LoadLibrary refused is not a library this program can load, read from its
// headers; "" when the headers look right and the system's own reason is the better one.
std::string Diagnose(const std::string& path) {
    DWORD attributes = GetFileAttributesW(PathOf(path).wstring().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "no such file";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a DLL";
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) return "";
    unsigned char head[4096] = {};
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(head[at] | head[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (n < 64 || head[0] != 'M' || head[1] != 'Z') return "not a Windows DLL";
    uint32_t pe = u32(0x3c);
    if (pe > n - 24 || std::memcmp(head + pe, "PE\0\0", 4) != 0) return "not a Windows DLL";
    const uint32_t machine = u16(pe + 4), characteristics = u16(pe + 22);
#if defined(_WIN64)
    const uint32_t own = IMAGE_FILE_MACHINE_AMD64;
    const char* mismatch = "a 32-bit DLL, and this cabsim is 64-bit: give it the 64-bit DLL (cabsignal64.dll)";
#else
    const uint32_t own = IMAGE_FILE_MACHINE_I386;
    const char* mismatch = "a 64-bit DLL, and this cabsim is 32-bit: give it the 32-bit DLL (cabsignal.dll)";
#endif
    if (machine != own) {
        if (machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64) return mismatch;
        return "a DLL for another processor";
    }
    if (!(characteristics & IMAGE_FILE_DLL)) return "a program, not a DLL";
    return "";
}
}  // namespace

Library::~Library() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool Library::Open(const std::string& path, std::string& error) {
    // No search: the altered search path makes the library's own folder the one its
    // dependencies come from, as a host loading a plug-in by full path does. No message box
    // either when the file is no DLL: the reason goes into `error`.
    // A bare name would be searched for on the system's DLL path: make it absolute first.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(PathOf(path), ec);
    if (ec) full = PathOf(path);
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryExW(full.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD code = GetLastError();
    SetErrorMode(previous);
    if (handle_ == nullptr) {
        std::string why = Diagnose(path);
        error = "cannot load " + path + ": " + (why.empty() ? Describe(code) : why);
        return false;
    }
    guard::WatchExits(handle_);
    return true;
}

void* Library::Find(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* Library::FindOrdinal(int ordinal) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
}

}  // namespace cabsim
