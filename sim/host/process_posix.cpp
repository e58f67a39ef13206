#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sim/host/process.h"
#include "sim/host/stops_posix.h"

extern char** environ;

namespace cabsim {

namespace {

// A stop from outside (interrupt, terminate, hang-up) ends every running child, removes every
// scratch folder and runs the command's own hook before the signal takes its course. The removal
// is `rm -rf` in a process of its own: fork and execve may be called from a signal handler, a
// recursive removal may not.
constexpr pid_t kStarting = -1;  // a slot taken by a child about to be started
std::atomic<pid_t> gChildren[kMaxChildren];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");
constexpr int kMaxScratch = 8;
char gScratch[kMaxScratch][1024];
volatile sig_atomic_t gScratchUsed[kMaxScratch];
std::atomic<StopHook> gSettle{nullptr};
std::atomic<const void*> gSettleContext{nullptr};

// The slot of one running child, given back when it has ended.
class ChildSlot {
public:
    ChildSlot() {
        for (int i = 0; i < kMaxChildren; ++i) {
            pid_t free = 0;
            if (gChildren[i].compare_exchange_strong(free, kStarting)) {
                slot_ = i;
                return;
            }
        }
    }
    ~ChildSlot() {
        if (slot_ >= 0) gChildren[slot_].store(0);
    }
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;
    void Started(pid_t pid) {
        if (slot_ >= 0) gChildren[slot_].store(pid);
    }

private:
    int slot_ = -1;
};

void OnStop(int sig) {
    // All killed first, then all waited for: they end together, not one after another.
    for (const std::atomic<pid_t>& c : gChildren)
        if (const pid_t pid = c.load(); pid > 0) kill(pid, SIGKILL);
    for (const std::atomic<pid_t>& c : gChildren)
        if (const pid_t pid = c.load(); pid > 0) waitpid(pid, nullptr, 0);
    for (int i = 0; i < kMaxScratch; ++i) {
        if (!gScratchUsed[i]) continue;
        char rm[] = "rm", rf[] = "-rf", end[] = "--";
        char* argv[] = {rm, rf, end, gScratch[i], nullptr};
        const pid_t pid = fork();
        if (pid == 0) {
            execve("/bin/rm", argv, environ);
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    if (const StopHook settle = gSettle.load(); settle != nullptr) settle(gSettleContext.load());
    signal(sig, SIG_DFL);
    raise(sig);
}

// A child learns its parent's process id from this variable, set by RunChild.
constexpr const char kParentVariable[] = "CABSIM_PARENT=";

// (Again before every child: a guard armed in between takes the same signals.)
void InstallStop() {
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    for (int sig : kStopSignals) sigaction(sig, &stop, nullptr);
}

}  // namespace

void SettleOnStop(StopHook settle, const void* context) {
    gSettle.store(nullptr);  // never the new hook with the old context
    gSettleContext.store(context);
    gSettle.store(settle);
    InstallStop();
}

std::string SelfPath() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

ChildExit RunChild(const std::vector<std::string>& argv, const std::string& outputPath, double timeoutSeconds) {
    ChildExit r;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    // A sanitizer that finds a fault in the library aborts rather than exits, so that the
    // child's guard names the call it happened in (sanitizer builds only; others ignore these).
    std::vector<std::string> env{kParentVariable + std::to_string(getpid())};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        if (var.rfind("ASAN_OPTIONS=", 0) != 0 && var.rfind("UBSAN_OPTIONS=", 0) != 0 && var.rfind(kParentVariable, 0) != 0)
            env.push_back(var);
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* old = std::getenv(name);
        env.push_back(std::string(name) + "=" + (old != nullptr && *old != '\0' ? std::string(old) + ":" : "") +
                      "abort_on_error=1");
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    InstallStop();
    ChildSlot slot;
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    if (err == 0) slot.Started(pid);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        r.describe = "cannot start " + argv[0] + ": " + std::strerror(err);
        return r;
    }

    // Poll rather than block: a child that hangs must not hang the validator.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            r.describe = std::string("lost the child: ") + std::strerror(errno);
            return r;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.how = ChildExit::TimedOut;
            char text[64];
            std::snprintf(text, sizeof text, "timed out after %g s", timeoutSeconds);
            r.describe = text;
            return r;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
    if (WIFSIGNALED(status)) {
        r.how = ChildExit::Signalled;
        r.code = WTERMSIG(status);
        const char* name = sigabbrev_np(r.code);
        r.describe = "signal " + std::to_string(r.code) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    } else {
        r.how = ChildExit::Exited;
        r.code = WEXITSTATUS(status);
        r.describe = "exit status " + std::to_string(r.code);
    }
    return r;
}

void EndWithParent() {
#if defined(__linux__)
    const char* parent = std::getenv("CABSIM_PARENT");
    if (parent == nullptr) return;
    const pid_t pid = static_cast<pid_t>(std::strtol(parent, nullptr, 10));
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before that line has left this child to another: it ends at once.
    if (getppid() != pid) _exit(128 + SIGKILL);
#endif
}

ScratchDir::ScratchDir() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec) base = "/tmp";
    std::string templ = base + "/cabsim-validate-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr || buf.size() > sizeof gScratch[0]) return;
    path_ = buf.data();
    for (int i = 0; i < kMaxScratch; ++i) {
        if (gScratchUsed[i]) continue;
        std::memcpy(gScratch[i], buf.data(), buf.size());
        gScratchUsed[i] = 1;
        slot_ = i;
        break;
    }
    InstallStop();
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    if (slot_ >= 0) gScratchUsed[slot_] = 0;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace cabsim
