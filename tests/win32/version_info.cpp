// Prints the version resource of a file as Explorer's Properties > Details reads it, through the
// same Windows functions: one "Name: value" line for each string the project sets, then the
// fixed file version.
//   version_info FILE
#include <windows.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_info FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        std::printf("%s: no version resource\n", argv[1]);
        return 1;
    }
    static char data[1 << 16];
    if (size > sizeof data || !GetFileVersionInfoA(argv[1], 0, size, data)) {
        std::printf("%s: the version resource cannot be read\n", argv[1]);
        return 1;
    }
    for (const char* name : {"ProductName", "FileDescription", "FileVersion", "ProductVersion", "OriginalFilename"}) {
        char key[96];
        std::snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", name);
        void* value = nullptr;
        UINT length = 0;
        std::printf("%s: %s\n", name, VerQueryValueA(data, key, &value, &length) && length > 0 ? static_cast<char*>(value) : "");
    }
    void* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data, "\\", &fixed, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* f = static_cast<VS_FIXEDFILEINFO*>(fixed);
        std::printf("Fixed: %u.%u.%u.%u\n", unsigned{HIWORD(f->dwFileVersionMS)}, unsigned{LOWORD(f->dwFileVersionMS)},
                    unsigned{HIWORD(f->dwFileVersionLS)}, unsigned{LOWORD(f->dwFileVersionLS)});
    }
    return 0;
}
