/*
 * Chooses a program able to load a given build, gets a log of the scenario's calls from it, and
 * replays such a log into a build. CabsimFor fills the start of a command line, and RecordCalls
 * and Replay append their own arguments to a copy, so it has to succeed before either is called.
 * Recording stays in this process only when that start is this program alone; replaying always
 * takes a child. Failures come back as false with a sentence in `error`.
 */
#include "sim/compare/builds.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "sim/cli/commands.h"
#include "sim/cli/output_platform.h"
#include "sim/host/guard.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/host/process.h"
#include "sim/run/run.h"

namespace cabsim::compare {

namespace {

constexpr double kReplayTimeout = 600.0;  // s; a committed scenario replays in well under one
constexpr double kCallTimeout = 10.0;     // s one call into LIB_A may take while the calls are recorded

// The scratch files of a comparison, removed when the recording run ends early (a fault of LIB_A,
// or a stop from outside): async-signal-safe.
struct Scratch {
    std::string log, folder, libA;
};
// Works only on strings that were complete before the guard was armed, so nothing is allocated
// while a signal is being handled.
void OnEarlyEnd(void* context, bool libraryFault) {
    const auto* s = static_cast<const Scratch*>(context);
    fs::RemoveNow(s->log.c_str());
    fs::RemoveFolderNow(s->folder.c_str());
    if (libraryFault) {
        Guard::Say("cabsim compare: the fault is in ");
        Guard::Say(s->libA.c_str());
        Guard::Say(" (LIB_A), while its calls were recorded\n");
    } else {
        Guard::Say("cabsim compare: stopped\n");
    }
}

}  // namespace

bool CabsimFor(const std::string& library, const std::string& wineCabsim, std::vector<std::string>& start,
               std::string& error) {
    // A width of 0 keeps this program on either platform; of the other values, 32 selects
    // cabsim.exe and the rest cabsim64.exe.
    const int bits = WindowsDllBits(library);
    const char* name = bits == 32 ? "cabsim.exe" : "cabsim64.exe";
    start = {SelfPath()};
#if defined(_WIN32)
    (void)wineCabsim;
    // A process can load only DLLs of its own width: with 8-byte pointers this is 64, so a 64-bit
    // DLL stays here and a 32-bit one goes to cabsim.exe.
    if (bits == 0 || bits == static_cast<int>(sizeof(void*) * 8)) return true;
    start = {BesideProgram(name)};
#else
    if (bits == 0) return true;
    if (wineCabsim.empty()) {
        error = library + ": a Windows DLL is replayed by the Windows cabsim under wine: name it with --wine-cabsim";
        return false;
    }
    // Only the folder of `wineCabsim` matters when its name is for the other width: /w/cabsim.exe
    // with a 64-bit DLL becomes /w/cabsim64.exe.
    start = {"wine", PathOf(wineCabsim).filename() == PathOf(name) ? wineCabsim
                                                                   : Utf8Of(PathOf(wineCabsim).parent_path() / PathOf(name))};
#endif
    std::error_code ec;
    // The last element is the program itself, with or without wine before it. Passing `ec` makes a
    // failed lookup count as not found instead of throwing.
    if (!std::filesystem::is_regular_file(PathOf(start.back()), ec)) {
        error = library + ": a " + std::to_string(bits) + "-bit DLL, run by " + name + ", which is not at " +
                start.back() + " (it comes beside cabsim in the Windows package)";
        return false;
    }
    return true;
}

bool RecordCalls(const Scenario& s, const std::string& scenarioPath, const std::vector<std::string>& start,
                 const std::string& library, const std::string& log, const std::string& scratch, std::string& error) {
    if (start.size() == 1 && start.front() == SelfPath()) {
        std::FILE* f = OpenFile(log, "wb");
        if (f == nullptr) {
            error = "cannot write " + log;
            return false;
        }
        RunOptions opts;
        opts.library = library;
        opts.record = f;
        opts.chart = false;
        Results res;
        Scratch early{log, scratch, library};
        // The guard holds a pointer to `early`, which therefore has to stay alive until Disarm.
        Guard::Arm(kCallTimeout, OnEarlyEnd, &early);
        const bool ran = Run(s, opts, res, error);
        Guard::Disarm();
        // Closing comes first in the condition so that the file is closed after a failed run too.
        // A close error is reported only if the run succeeded, which keeps the run's own message.
        if (std::fclose(f) != 0 || !ran) {
            if (ran) error = "cannot write the call log";
            return false;
        }
        return true;
    }
    // LIB_A is of another width: the cabsim of its width runs the scenario and records the calls.
    std::vector<std::string> record = start;
    record.insert(record.end(), {"--quiet", "--no-progress", scenarioPath, "--library", library, "--record", log});
    const ChildExit exit = RunChild(record, log + ".out", kReplayTimeout);
    // An exit code up to kExitFailed is accepted, so a child ending with that code still counts as
    // having recorded the calls.
    if (exit.how != ChildExit::Exited || exit.code > kExitFailed) {
        error = "running " + scenarioPath + " through " + library + " failed (" + exit.describe + ")";
        return false;
    }
    return true;
}

bool Replay(const std::vector<std::string>& start, const std::string& library, const std::string& log,
            const std::string& trace, bool& faulted, std::string& error) {
    std::vector<std::string> argv = start;
    argv.insert(argv.end(), {"replay", log, "--library", library, "--trace", trace});
    const std::string out = trace + ".out";
    const ChildExit exit = RunChild(argv, out, kReplayTimeout);
    if (exit.how == ChildExit::Exited && exit.code == 0) return true;
    // `faulted` is set here but never cleared, so the caller has to pass it in as false.
    if (exit.how == ChildExit::Exited && exit.code == kExitLibraryFault) faulted = true;
    std::FILE* f = OpenFile(out, "rb");
    std::string said;
    if (f != nullptr) {
        char buf[512];
        // Reads at most 511 bytes, which leaves room for the terminator at buf[n].
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        buf[n] = '\0';
        said = buf;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        std::fclose(f);
    }
    error = "replaying into " + library + " failed (" + exit.describe + ")" + (said.empty() ? "" : ": " + said);
    return false;
}

std::string Where(const Divergence& d) {
    char text[160];
    // Frame 6 at 140 ms prints as Elapse 7, t = 0.140 s: frames are stored from 0 and times in
    // milliseconds.
    std::snprintf(text, sizeof text, "call %" PRId64 " (Elapse %" PRId64 ", t = %.3f s, position %.2f m)", d.call,
                  d.frame + 1, d.time / 1000.0, d.location);
    return text;
}

}  // namespace cabsim::compare
