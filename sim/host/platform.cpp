#include "sim/host/platform.h"

#include <cerrno>
#include <cstring>

namespace cabsim {

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why) {
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) why = "read error";
    return ok;
}

}  // namespace cabsim
