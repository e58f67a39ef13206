/*
 * Mostly thin calls on POSIX descriptors, with names and arguments passed through as bytes, plus
 * quoting of words for a shell.
 */
#include <unistd.h>

#include "sim/cli/shell.h"
#include "sim/host/platform.h"

namespace cabsim {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string ProgramDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : Utf8Of(exe.parent_path());
}

bool IsTerminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

std::FILE* StdoutAside() {
    // Text still buffered would otherwise follow descriptor 1 to standard error after dup2.
    std::fflush(stdout);
    const int own = dup(STDOUT_FILENO);
    if (own < 0) return nullptr;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(own);
        return nullptr;
    }
    return fdopen(own, "wb");
}

bool OwnConsole() { return false; }  // a terminal stays open after a program ends
void WaitForKey() {}

std::string ShellQuote(const std::string& word) {
    // An empty word needs quotes too, or the shell would drop it.
    if (!word.empty() && word.find_first_of(" '\"\\$`*?[]{}()<>|&;#~!\t\n") == std::string::npos) return word;
    std::string out = "'";
    // Nothing escapes a quote inside single quotes, so each one closes them, adds \' and reopens:
    // it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void UseUtf8(int&, char**&) {}  // POSIX hands main the bytes as typed, terminals take them

}  // namespace cabsim
