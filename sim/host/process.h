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

// In a process that RunChild started: ends it with its parent, however the parent ends (stopped
// from outside, killed outright), so that no child outlives the command that started it, nor
// does a child's own child. Called first thing; does nothing in a process that is no child.
void EndWithParent();

// Children running at once at most (sweep's --jobs): a stop from outside ends them all before it
// takes its course. One started beyond them is still tied by EndWithParent.
inline constexpr int kMaxChildren = 4096;

// What a stop from outside (interrupt, terminate, hang-up, Ctrl+C) settles besides the children
// and the scratch folders, after them: `settle(context)` runs in the signal handler (POSIX), so it
// must be async-signal-safe (abandon the outputs, say so). nullptr: nothing. The stop then takes
// its course: the process ends as the signal says.
using StopHook = void (*)(const void* context);
void SettleOnStop(StopHook settle, const void* context);

// While one lives, a stop from outside waits for it: what is done in between (the outputs' renames
// into place) is done whole. They nest: the stop waits for the outermost. On POSIX the stops are
// held back in this thread only, which is enough for a process without other threads running.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;
};

// For a handler of stops that runs beside the held thread (Windows runs console handlers in a
// thread of their own): returns once no StopsHeld lives. On POSIX the stop is not delivered
// while one lives, so this returns at once.
void WaitWhileStopsHeld();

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
