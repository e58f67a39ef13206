// `cabsim compare LIB_A LIB_B SCENARIO`: runs the scenario closed loop with LIB_A, recording every
// call, replays that call log into each build in its own process, and reports the first
// divergence of handles, panel or sound, or that they are identical. Exit status: 0 identical,
// 1 they differ, 2 invalid input or a build that cannot be replayed, 3 a build crashed, hung or
// ended the process (named, with the call and the moment).
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/cli/output_platform.h"
#include "sim/host/guard.h"
#include "sim/cli/usage.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"
#include "sim/validate/compare.h"
#include "sim/validate/process.h"

namespace cabsim {

namespace {

using namespace cabsim::validate;

constexpr double kReplayTimeout = 600.0;  // s; a committed scenario replays in well under one
constexpr double kCallTimeout = 10.0;     // s one call into LIB_A may take while the calls are recorded

// The scratch files of a comparison, removed when the recording run ends early (a fault of LIB_A,
// or a stop from outside): async-signal-safe.
struct Scratch {
    std::string log, folder, libA;
};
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

// The cabsim that runs `library`, as the start of its command line: this one; for a Windows DLL
// of the other width, the Windows cabsim of that width (cabsim.exe for a 32-bit DLL, cabsim64.exe
// for a 64-bit one) beside this one; on another system, for any Windows DLL, the Windows cabsim
// that --wine-cabsim names (or the one of the DLL's width beside it) under wine.
bool CabsimFor(const std::string& library, const std::string& wineCabsim, std::vector<std::string>& start,
               std::string& error) {
    const int bits = WindowsDllBits(library);
    const char* name = bits == 32 ? "cabsim.exe" : "cabsim64.exe";
    start = {SelfPath()};
#if defined(_WIN32)
    (void)wineCabsim;
    if (bits == 0 || bits == static_cast<int>(sizeof(void*) * 8)) return true;
    start = {BesideProgram(name)};
#else
    if (bits == 0) return true;
    if (wineCabsim.empty()) {
        error = library + ": a Windows DLL is replayed by the Windows cabsim under wine: name it with --wine-cabsim";
        return false;
    }
    start = {"wine", PathOf(wineCabsim).filename() == PathOf(name) ? wineCabsim
                                                                   : Utf8Of(PathOf(wineCabsim).parent_path() / PathOf(name))};
#endif
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathOf(start.back()), ec)) {
        error = library + ": a " + std::to_string(bits) + "-bit DLL, run by " + name + ", which is not at " +
                start.back() + " (it comes beside cabsim in the Windows package)";
        return false;
    }
    return true;
}

// Replays `log` into `library` in a child process, writing its trace, by the cabsim `start` names.
// `faulted`: the build crashed, hung or ended the process (the child's exit 3).
bool Replay(const std::vector<std::string>& start, const std::string& library, const std::string& log,
            const std::string& trace, bool& faulted, std::string& error) {
    std::vector<std::string> argv = start;
    argv.insert(argv.end(), {"replay", log, "--library", library, "--trace", trace});
    const std::string out = trace + ".out";
    const ChildExit exit = RunChild(argv, out, kReplayTimeout);
    if (exit.how == ChildExit::Exited && exit.code == 0) return true;
    if (exit.how == ChildExit::Exited && exit.code == kExitLibraryFault) faulted = true;
    std::FILE* f = OpenFile(out, "rb");
    std::string said;
    if (f != nullptr) {
        char buf[512];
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
    std::snprintf(text, sizeof text, "call %" PRId64 " (Elapse %" PRId64 ", t = %.3f s, position %.2f m)", d.call,
                  d.frame + 1, d.time / 1000.0, d.location);
    return text;
}

}  // namespace

int CompareCommand(int argc, char** argv) {
    CLI::App app{
        "Compares two builds of the plug-in over a scenario: runs it closed loop with LIB_A, replays "
        "the recorded calls into both builds and reports the first call at which a handle, panel or "
        "sound entry differs. Exit status 0 identical, 1 they differ, 2 invalid input, 3 a build crashed, hung or "
        "ended the process.",
        "cabsim compare"};
    std::string libA, libB, scenarioPath, wineCabsim;
    bool all = false;
    app.add_option("lib_a", libA, "the reference build (runs the scenario)")->required();
    app.add_option("lib_b", libB, "the build compared with it")->required();
    app.add_option("scenario", scenarioPath, "scenario file (TOML)")->required();
    app.add_flag("--all", all, "list every diverging channel over the run, not only the first divergence");
    app.add_option("--wine-cabsim", wineCabsim,
                   "the Windows cabsim that replays a .dll under wine (cabsim.exe; a DLL of the other width "
                   "goes to the cabsim of its width beside it)");
    app.allow_windows_style_options(false);  // the same options everywhere; '/' starts a path
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    Scenario s;
    try {
        s = ReadScenario(scenarioPath);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "cabsim compare: %s\n", e.what());
        return kExitInvalid;
    }
    ScratchDir scratch;
    if (!scratch.ok()) {
        std::fprintf(stderr, "cabsim compare: cannot create a temporary directory\n");
        return kExitInvalid;
    }
    // Both builds are checked before anything runs: each needs a cabsim of its width.
    std::string error;
    std::vector<std::string> startA, startB;
    if (!CabsimFor(libA, wineCabsim, startA, error) || !CabsimFor(libB, wineCabsim, startB, error)) {
        std::fprintf(stderr, "cabsim compare: %s\n", error.c_str());
        return kExitInvalid;
    }
    const std::string log = scratch.File("calls.log"), traceA = scratch.File("a.trace"), traceB = scratch.File("b.trace");
    if (startA.size() == 1 && startA.front() == SelfPath()) {
        std::FILE* f = OpenFile(log, "wb");
        if (f == nullptr) {
            std::fprintf(stderr, "cabsim compare: cannot write %s\n", log.c_str());
            return kExitInvalid;
        }
        RunOptions opts;
        opts.library = libA;
        opts.record = f;
        opts.chart = false;
        Results res;
        Scratch early{log, scratch.path(), libA};
        Guard::Arm(kCallTimeout, OnEarlyEnd, &early);
        const bool ran = Run(s, opts, res, error);
        Guard::Disarm();
        if (std::fclose(f) != 0 || !ran) {
            std::fprintf(stderr, "cabsim compare: %s\n", ran ? "cannot write the call log" : error.c_str());
            return kExitInvalid;
        }
    } else {
        // LIB_A is of another width: the cabsim of its width runs the scenario and records the calls.
        std::vector<std::string> record = startA;
        record.insert(record.end(), {"--quiet", "--no-progress", scenarioPath, "--library", libA, "--record", log});
        const ChildExit exit = RunChild(record, log + ".out", kReplayTimeout);
        if (exit.how != ChildExit::Exited || exit.code > kExitFailed) {
            std::fprintf(stderr, "cabsim compare: running %s through %s failed (%s)\n", scenarioPath.c_str(),
                         libA.c_str(), exit.describe.c_str());
            return kExitInvalid;
        }
    }
    bool faulted = false;
    if (!Replay(startA, libA, log, traceA, faulted, error) || !Replay(startB, libB, log, traceB, faulted, error)) {
        std::fprintf(stderr, "cabsim compare: %s\n", error.c_str());
        return faulted ? kExitLibraryFault : kExitInvalid;
    }
    Comparison cmp;
    if (!CompareTraces(log, traceA, traceB, all, cmp, error)) {
        // A trace that cannot be read says nothing of how the builds compare: not "they differ".
        std::fprintf(stderr, "cabsim compare: %s\n", error.c_str());
        return cmp.stoppedEarly ? kExitFailed : kExitInvalid;
    }
    if (cmp.divergences.empty()) {
        std::printf("%s: identical over %" PRId64 " calls (%" PRId64 " frames)\n", s.name.c_str(), cmp.calls, cmp.frames);
        return kExitOk;
    }
    if (!all) {
        const Divergence& d = cmp.divergences.front();
        std::printf("%s: first divergence at %s: %s: %" PRId32 " in %s, %" PRId32 " in %s\n", s.name.c_str(),
                    Where(d).c_str(), d.channel.c_str(), d.a, libA.c_str(), d.b, libB.c_str());
        return kExitFailed;
    }
    const size_t n = cmp.divergences.size();
    std::printf("%s: %zu channel%s over %" PRId64 " calls (%" PRId64 " frames); A = %s, B = %s\n", s.name.c_str(), n,
                n == 1 ? " diverges" : "s diverge", cmp.calls, cmp.frames, libA.c_str(), libB.c_str());
    for (const Divergence& d : cmp.divergences)
        std::printf("  %s: first at %s: A %" PRId32 ", B %" PRId32 "; differs in %" PRId64 " frames\n", d.channel.c_str(),
                    Where(d).c_str(), d.a, d.b, d.frames);
    return kExitFailed;
}

}  // namespace cabsim
