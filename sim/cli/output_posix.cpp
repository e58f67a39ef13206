// The output writer's file-system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/cli/output_platform.h"

namespace cabsim::fs {

// stat follows symbolic links, so a link and its target get the same identity. Any stat failure
// counts as Missing, a dangling link or a folder without search permission included.
Identity Identify(const std::string& path) {
    struct stat st {};
    Identity id;
    if (::stat(path.c_str(), &st) != 0) return id;
    // Other covers devices, pipes and sockets, which Check refuses as outputs.
    id.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.node = static_cast<uint64_t>(st.st_ino);
    return id;
}

std::string FoldName(const std::string& name) { return name; }

uint64_t FreeBytes(const std::string& folder) {
    struct statvfs v {};
    if (::statvfs(folder.c_str(), &v) != 0) return UINT64_MAX;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 are 4096000 bytes. Widening
    // both first keeps the product in 64 bits.
    return static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
}

// Makes one level only, so the parent must exist; Open calls it from the top down. The umask
// narrows the 0777.
bool MakeFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // Another cabsim writing into the same new folder may have made it a moment ago.
    struct stat st {};
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = "cannot create the folder " + path + ": " + std::strerror(errno);
    return false;
}

// The file sits in the destination's own folder because rename cannot cross filesystems:
// "out/a.csv" gets "out/.a.csv.cabsim-" plus six characters chosen by mkstemp.
std::FILE* CreateTemp(const std::string& dest, std::string& temp, std::string& error) {
    size_t slash = dest.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : dest.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> tmpl(dir.begin(), dir.end());
    for (char c : "." + name + ".cabsim-XXXXXX") tmpl.push_back(c);
    tmpl.push_back('\0');
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        error = "cannot write " + dest + ": " + std::strerror(errno);
        return nullptr;
    }
    // Set only once the file exists, so a failed mkstemp leaves no name to clean up.
    temp = tmpl.data();
    // mkstemp makes the file private; the output gets the permissions any new file would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
    std::FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        error = "cannot write " + dest + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        temp.clear();
    }
    return f;
}

// On failure the temporary file is still there, and removing it is left to the caller.
bool Replace(const std::string& temp, const std::string& dest, std::string& error) {
    if (::rename(temp.c_str(), dest.c_str()) == 0) return true;
    error = "cannot write " + dest + ": " + std::strerror(errno);
    return false;
}

// Results are dropped in these three because a process about to end has no way to act on them.
void RemoveNow(const char* path) { (void)::unlink(path); }
void RemoveFolderNow(const char* path) { (void)::rmdir(path); }
void ReplaceNow(const char* temp, const char* dest) { (void)::rename(temp, dest); }

}  // namespace cabsim::fs
