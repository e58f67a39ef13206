/*
 * Names files beside the running program and reads a file's PE header to tell a 32-bit from a
 * 64-bit Windows DLL, with 0 for anything else.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sim/host/library.h"
#include "sim/host/platform.h"

namespace cabsim {

int WindowsDllBits(const std::string& path) {
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) return 0;
    unsigned char head[4096] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(head[at] | head[at + 1] << 8); };
    if (n < 64 || head[0] != 'M' || head[1] != 'Z') return 0;
    const uint32_t pe = u16(0x3c) | u16(0x3e) << 16;
    // The unsigned n - 24 cannot wrap, since n is at least 64 here, and it keeps pe + 23, the last
    // byte looked at, inside what was read: with n = 4096, pe may be at most 4072.
    if (pe > n - 24 || std::memcmp(head + pe, "PE\0\0", 4) != 0 || (u16(pe + 22) & 0x2000) == 0) return 0;
    switch (u16(pe + 4)) {
        case 0x014c: return 32;  // IMAGE_FILE_MACHINE_I386
        case 0x8664: return 64;  // IMAGE_FILE_MACHINE_AMD64
        default: return 0;
    }
}

std::string BesideProgram(const std::string& name) {
    const std::string dir = ProgramDir();
    return dir.empty() ? name : Utf8Of(PathOf(dir) / PathOf(name));
}

// CABSIM_LIBRARY_NAME: the library's file name on this platform.
std::string DefaultLibrary() { return BesideProgram(CABSIM_LIBRARY_NAME); }

}  // namespace cabsim
