// The output writer's file-system calls on Windows: wide names from UTF-8, file identity from the
// volume serial number and the file index, MoveFileExW to replace an output in one step.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "sim/cli/output_platform.h"

namespace cabsim::fs {

namespace {

// UTF-8 to UTF-16 into a caller's fixed buffer: no allocation, for the fault paths.
bool WideInto(const char* s, wchar_t* out, int room) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, out, room);
    return n > 0;
}

std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Reason(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED: return "access denied";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "no such file or folder";
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return "it exists already";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "the disk is full";
        case ERROR_WRITE_PROTECT: return "the medium is write-protected";
        case ERROR_SHARING_VIOLATION: return "another program has it open";
        case ERROR_INVALID_NAME: return "not a valid file name";
        case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
        default: return "Windows error " + std::to_string(code);
    }
}

// Fault paths convert names into these instead of allocating.
wchar_t gWideA[32768], gWideB[32768];

}  // namespace

Identity Identify(const std::string& path) {
    Identity id;
    const std::wstring name = Wide(path);
    // No access asked for, every sharing mode granted: only the identity is read. Folders open
    // only with backup semantics.
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Present but not openable (locked, no rights): known to exist, identity unknown.
        DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return id;
        id.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
        return id;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        id.kind = Kind::Other;  // a device (NUL, CON, COM1) or a pipe
    } else if (GetFileInformationByHandle(h, &info)) {
        id.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
        id.device = info.dwVolumeSerialNumber;
        id.node = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    } else {
        id.kind = Kind::File;
    }
    CloseHandle(h);
    return id;
}

std::string FoldName(const std::string& name) {
    std::wstring w = Wide(name);
    if (!w.empty()) CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

uint64_t FreeBytes(const std::string& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(Wide(folder).c_str(), &available, nullptr, nullptr)) return UINT64_MAX;
    return available.QuadPart;
}

bool MakeFolder(const std::string& path, std::string& error) {
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    // Another cabsim writing into the same new folder may have made it a moment ago.
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    error = "cannot create the folder " + path + ": " + Reason(code);
    return false;
}

std::FILE* CreateTemp(const std::string& dest, std::string& temp, std::string& error) {
    size_t slash = dest.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : dest.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
    // A new name per attempt; CREATE_NEW makes taking it atomic. Every sharing mode is granted so
    // that a fault can rename or remove the file while it is still open.
    static unsigned counter = 0;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS); ++attempt) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "%lx-%x", static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
        std::string candidate = dir + "." + name + ".cabsim-" + tag;
        HANDLE h = CreateFileW(Wide(candidate).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            code = GetLastError();
            continue;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        std::FILE* f = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (f == nullptr) {
            if (fd >= 0) {
                _close(fd);
            } else {
                CloseHandle(h);
            }
            DeleteFileW(Wide(candidate).c_str());
            error = "cannot write " + dest + ": cannot open a temporary file beside it";
            return nullptr;
        }
        temp = candidate;
        return f;
    }
    error = "cannot write " + dest + ": " + Reason(code);
    return nullptr;
}

bool Replace(const std::string& temp, const std::string& dest, std::string& error) {
    if (MoveFileExW(Wide(temp).c_str(), Wide(dest).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = "cannot write " + dest + ": " + Reason(GetLastError());
    return false;
}

void RemoveNow(const char* path) {
    if (WideInto(path, gWideA, 32768)) DeleteFileW(gWideA);
}
void RemoveFolderNow(const char* path) {
    if (WideInto(path, gWideA, 32768)) RemoveDirectoryW(gWideA);
}
void ReplaceNow(const char* temp, const char* dest) {
    if (WideInto(temp, gWideA, 32768) && WideInto(dest, gWideB, 32768))
        MoveFileExW(gWideA, gWideB, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace cabsim::fs
