/*
 * Turns a path into bytes or a reason: the file's type is checked first, then it is opened, read
 * in blocks and closed.
 */
#include "sim/host/platform.h"

#include <cerrno>
#include <cstring>

namespace cabsim {

const char* NotARegularFile(const std::string& path) {
    namespace stdfs = std::filesystem;
    std::error_code ec;
    switch (stdfs::status(PathOf(path), ec).type()) {
        case stdfs::file_type::directory: return "a folder";
        case stdfs::file_type::fifo: return "a pipe";
        case stdfs::file_type::character:
        case stdfs::file_type::block: return "a device";
        case stdfs::file_type::socket: return "a socket";
        // A missing path also ends here, so ReadWholeFile takes its reason from the failed open.
        default: return "";
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why) {
    if (const char* what = NotARegularFile(path); *what != '\0') {
        why = std::string("it is ") + what + ", not a regular file";
        return false;
    }
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and needs the
    // stream still open.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) why = "read error";
    return ok;
}

}  // namespace cabsim
