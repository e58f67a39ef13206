// Starting cabsim again as a child process and waiting for it with a time limit: the one place
// that knows how processes are made (process_posix.cpp, process_windows.cpp), for validate's
// checks, compare's replays and sweep's variants.
#pragma once

#include <string>
#include <vector>

namespace cabsim {

struct ChildExit {
    enum How { Exited, Signalled, TimedOut, NotStarted } how = NotStarted;
    int code = 0;          // exit status, or the signal number
    std::string describe;  // "exit status 3", "signal 11 (SIGSEGV)", "timed out after 60 s", ...
};

// The path of the running executable, to start it again.
std::string SelfPath();

// Runs `argv` (argv[0] = the program's path, or a name looked up on PATH) with stdout and stderr going to `outputPath`, and
// waits at most `timeoutSeconds`; a child still running then is killed.
ChildExit RunChild(const std::vector<std::string>& argv, const std::string& outputPath, double timeoutSeconds);

// A fresh private directory for a run's result files, removed with everything in it, also when
// the process is stopped from outside (interrupt, terminate, hang-up), which ends the running
// child too.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int slot_ = -1;  // where a stop from outside finds it (POSIX)
};

}  // namespace cabsim
