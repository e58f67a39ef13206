// `cabsim compare LIB_A LIB_B SCENARIO`: runs the scenario closed loop with LIB_A, recording every
// call, replays that call log into each build in its own process, and reports the first
// divergence of handles, panel or sound, or that they are identical. Exit status: 0 identical,
// 1 they differ, 2 invalid input or a build that cannot be replayed, 3 a build crashed, hung or
// ended the process (named, with the call and the moment).
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/cli/usage.h"
#include "sim/compare/builds.h"
#include "sim/host/process.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

using namespace cabsim::compare;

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
    if (!RecordCalls(s, scenarioPath, startA, libA, log, scratch.path(), error)) {
        std::fprintf(stderr, "cabsim compare: %s\n", error.c_str());
        return kExitInvalid;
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
