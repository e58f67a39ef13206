// `cabsim validate LIBRARY`: runs the plug-in checks on any library with the sixteen exports,
// each in its own child process (`cabsim __check ...`), and says which pass. Exit status: 0 all
// pass (warnings allowed), 1 one fails or crashes, 2 the library cannot be loaded or bad usage.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/cli/junit.h"
#include "sim/cli/output.h"
#include "sim/cli/shell.h"
#include "sim/cli/usage.h"
#include "sim/report/json.h"
#include "sim/host/guard.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/validate/check.h"
#include "sim/host/process.h"

namespace cabsim {

namespace {

using namespace cabsim::validate;

// Writes the document to standard output with an indent of 2 and a closing newline. It bypasses
// Output, so JSON text never gets into the --log file.
void PrintJson(const nlohmann::ordered_json& doc) { std::printf("%s\n", JsonText(doc, 2).c_str()); }

// Serves --list in both forms from the same Checks() table the run loop walks, so the listing and
// a full run have the same order.
void List(bool json) {
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Check& c : Checks())
            list.push_back({{"id", c.id}, {"strictness", c.level}, {"description", c.description}});
        PrintJson(list);
        return;
    }
    // The id is padded to 16 columns. A longer one is not cut, it only pushes its own line's later
    // columns right.
    for (const Check& c : Checks()) std::printf("%-16s %d  %s\n", c.id, c.level, c.description);
}

// Everything printed goes to the terminal and, with --log, into the log file.
class Output {
public:
    // With terminal false, lines are still collected but not shown. --json uses this to keep
    // standard output pure JSON while --log still gets the readable lines.
    explicit Output(bool terminal) : terminal_(terminal) {}
    void Line(const std::string& s) {
        if (terminal_) {
            std::printf("%s\n", s.c_str());
            // Flushed line by line so that progress shows even through a pipe, and so that lines
            // already printed survive if an --in-process check crashes this process.
            std::fflush(stdout);
        }
        log_ += s + "\n";
    }
    // A reference to the growing buffer, not a copy: take it after the last Line call.
    const std::string& Text() const { return log_; }

private:
    bool terminal_;
    std::string log_;
};

}  // namespace

// Works in stages: read the options, open the output files, try to load the library, run the
// chosen checks one after another, print the tally, then write the files. Apart from help and
// --list, each exit before the check loop is kExitInvalid, so a status about the checks themselves
// means that they were run.
int ValidateCommand(int argc, char** argv) {
    CLI::App app{
        "Validates a plug-in library of this host interface: runs each check in its own process "
        "(a crash or a hang fails that check, not the validator), one line per check, a tally last. "
        "Exit status 0 all pass, 1 a check fails, 2 the library cannot be loaded.",
        "cabsim validate"};
    std::string library, logPath, junitPath;
    std::vector<std::string> only;
    int strictness = kDefaultStrictness;
    uint64_t seed = 0;
    double timeout = 120.0, callTimeout = 0;
    bool list = false, json = false, inProcess = false;
    // Not marked as required, because --list works without a library. Its absence is tested by
    // hand after --list has been served.
    app.add_option("library", library, "plug-in library to validate (.so)");
    app.add_option("-s,--strictness", strictness, "1 (basic) to 3 (everything, strict bounds)")
        ->check(CLI::Range(kMinStrictness, kMaxStrictness))
        ->capture_default_str();
    // The option's pointer is kept so that a seed given as 0 can be told from no seed at all.
    auto* seedOpt = app.add_option("--seed", seed, "seed of the random sessions (default: a new one, printed)");
    app.add_option("--log", logPath, "also write everything printed to this file");
    app.add_option("--junit", junitPath, "also write the results here as JUnit XML, one test case per check, for CI");
    app.add_option("--check", only, "run only this check (repeatable); see --list");
    app.add_option("--timeout", timeout, "seconds each check process may take")
        ->capture_default_str()
        ->check(Between(0.1, 86400.0));
    // Replaces the 0 in callTimeout with the shared default. Here 0 may be given and means no
    // limit, while --timeout starts at 0.1.
    AddCallTimeout(app, callTimeout, "the check");
    app.add_flag("--list", list, "list the checks (id, strictness, description) and exit");
    app.add_flag("--json", json, "print the results (or with --list the checks) as JSON instead of lines");
    app.add_flag("--in-process", inProcess, "run the checks in this process, for a debugger (a crash ends the run)");
    app.allow_windows_style_options(false);  // the same options everywhere; '/' starts a path
    // `/?` still gives help although Windows-style options are off, since ParseArguments rewrites
    // it before CLI11 sees it. Help returns 0 and also ends here, so the test is for 0 or more,
    // not for an error.
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    if (list) {
        List(json);
        return kExitOk;
    }
    if (library.empty()) {
        std::fprintf(stderr, "cabsim validate: name the library to validate (see --help)\n");
        return kExitInvalid;
    }
    // Every id is looked up before anything starts, so a mistyped second --check stops the command
    // instead of surfacing after the first has run.
    for (const std::string& id : only) {
        if (FindCheck(id) == nullptr) {
            std::fprintf(stderr, "cabsim validate: no check '%s' (see --list)\n", id.c_str());
            return kExitInvalid;
        }
    }
    // The log and the JUnit file are checked (and their temporary files made) before anything
    // runs, as a run's outputs are, and written whole at the end.
    OutputSet outputs;
    // Marks an output that was not asked for. The writing step at the end tests for it before
    // using the index.
    constexpr size_t kNone = SIZE_MAX;
    const size_t logOut = logPath.empty() ? kNone : outputs.Add(logPath, "--log", 64 * 1024);
    const size_t junitOut = junitPath.empty() ? kNone : outputs.Add(junitPath, "--junit", 64 * 1024);
    if (outputs.Size() > 0) {
        std::string error;
        // Open is reached only if Check succeeds, and whichever fails leaves its reason in error.
        if (!outputs.Check({{library, "library"}}, error) || !outputs.Open(error)) {
            std::fprintf(stderr, "cabsim validate: %s\n", error.c_str());
            return kExitInvalid;
        }
    }
    // Two random draws form the high and low halves of a 64-bit number, and the remainder cuts it
    // to 0 to 999999999, at most nine digits to copy into a rerun.
    if (seedOpt->count() == 0) seed = (uint64_t{std::random_device{}()} << 32 | std::random_device{}()) % 1000000000;
    JunitSuite suite;
    suite.name = "cabsim validate " + library;
    suite.properties = {{"library", library}, {"strictness", std::to_string(strictness)}, {"seed", std::to_string(seed)}};

    // Declared at function level because each check's Context carries this path, so the directory
    // has to last until the final check is done.
    ScratchDir scratch;
    if (!scratch.ok()) {
        std::fprintf(stderr, "cabsim validate: cannot create a temporary directory\n");
        return kExitInvalid;
    }
    // Holds what all checks share. The seed is left out, as it differs by check and is set on a
    // copy in the loop.
    Context base;
    base.library = library;
    base.strictness = strictness;
    base.self = SelfPath();
    base.scratch = scratch.path();
    base.timeout = timeout;
    base.callTimeout = callTimeout;

    // Loading is the one thing checked before the checks: in a child too, as a library's
    // start-up code may crash.
    {
        std::string error;
        if (!std::filesystem::exists(PathOf(library))) {
            std::fprintf(stderr, "cabsim validate: %s: no such file\n", library.c_str());
            return kExitInvalid;
        }
        Result r;
        if (inProcess) {
            Library lib;
            r.status = lib.Open(library, error) ? Status::Passed : Status::Failed;
            r.details = error;
        } else {
            // "load" is not in the check table: ValidateChildCommand handles that id itself,
            // before its lookup.
            r = RunInChild(base, "load", "", "");
        }
        // A crash while loading counts the same as a refused load: both are a library that cannot
        // be validated, not a failed check.
        if (r.status != Status::Passed) {
            std::fprintf(stderr, "cabsim validate: %s\n", r.details.empty() ? "cannot load the library" : r.details.c_str());
            return kExitInvalid;
        }
    }

    Output out(!json);
    nlohmann::ordered_json results = nlohmann::ordered_json::array();  // with --json
    char head[160];
    std::snprintf(head, sizeof head, "strictness %d, seed %" PRIu64 ", at most %g s per check and %g s per call",
                  strictness, seed, timeout, callTimeout);
    out.Line("cabsim validate " + library);
    out.Line(std::string("  ") + head);
    int passed = 0, failed = 0, warnings = 0, skipped = 0, info = 0;
    bool interfaceFailed = false;
    for (const Check& c : Checks()) {
        // Naming checks overrides the level filter: with --strictness 1, a level 3 check given by
        // --check still runs, though it is handed strictness 1. The loop follows the table, so the
        // order of --check options does not matter and naming one twice runs it once.
        const bool chosen = only.empty() ? c.level <= strictness
                                         : std::find(only.begin(), only.end(), c.id) != only.end();
        if (!chosen) continue;
        Context ctx = base;
        ctx.seed = CheckSeed(seed, c.id);
        const auto t0 = std::chrono::steady_clock::now();
        // The other checks call the exports as the host does: with the interface wrong they
        // would only report its consequences, or break the validator's own stack.
        const Result r = interfaceFailed ? Result{Status::Skipped, "the interface check failed"}
                         : inProcess     ? c.run(ctx)
                                         : RunInChild(ctx, c.id, "", "");
        // Anything but Passed trips this, a warning included. It affects only checks later in the
        // table, and has no effect when --check leaves the interface check out.
        if (std::string(c.id) == "interface" && r.status != Status::Passed) interfaceFailed = true;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        std::string line = std::string(StatusLabel(r.status)) + " " + c.id;
        // Trailing newlines go so that the seed and time stay on the same line, as in "id: details
        // (seed 42) [12 ms]".
        std::string details = r.details;
        while (!details.empty() && details.back() == '\n') details.pop_back();
        if (r.status == Status::Crashed) details = "crashed: " + details;
        if (!details.empty()) line += ": " + details;
        if (r.status == Status::Failed || r.status == Status::Crashed) {
            line += " (seed " + std::to_string(seed) + ")";
        }
        line += " [" + std::to_string(ms) + " ms]";
        out.Line(line);
        results.push_back({{"id", c.id}, {"status", StatusWord(r.status)}, {"ms", static_cast<long long>(ms)},
                           {"details", details}});
        // Warnings and figures count as passed for JUnit, in line with the exit status. The
        // message keeps the real status word.
        const JunitCase::Outcome outcome = r.status == Status::Failed    ? JunitCase::Failed
                                           : r.status == Status::Crashed ? JunitCase::Error
                                           : r.status == Status::Skipped ? JunitCase::Skipped
                                                                         : JunitCase::Passed;
        // The case must be added before the switch below, which fills in the detail of the last
        // case when the check failed.
        suite.cases.push_back({c.id, "cabsim.validate", outcome,
                               std::string(StatusWord(r.status)) + (details.empty() ? "" : ": " + details), "",
                               static_cast<double>(ms) / 1000.0});
        suite.seconds += static_cast<double>(ms) / 1000.0;
        switch (r.status) {
            case Status::Passed: ++passed; break;
            case Status::Info: ++info; break;
            case Status::Warning: ++warnings; break;
            case Status::Skipped: ++skipped; break;
            case Status::Failed:
            case Status::Crashed:
                ++failed;
                // Gives the run's seed, not ctx.seed: the rerun passes it through CheckSeed with
                // the same id again.
                out.Line("  rerun: " + ShellQuote(StartedAs()) + " validate " + ShellQuote(library) + " --check " + c.id + " --seed " +
                         std::to_string(seed) + " --strictness " + std::to_string(strictness));
                suite.cases.back().detail = suite.cases.back().message + "\nrerun: " + ShellQuote(StartedAs()) + " validate " + ShellQuote(library) +
                                            " --check " + c.id + " --seed " + std::to_string(seed) + " --strictness " +
                                            std::to_string(strictness);
                break;
        }
    }
    auto count = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    // For example, 10 passed, 1 failed, 2 warnings, 1 skipped and 1 figure give "15 checks: 10
    // passed, 1 failed, 2 warnings, 1 skipped, 1 figure".
    out.Line(count(passed + failed + warnings + skipped + info, "check") + ": " + std::to_string(passed) + " passed, " +
             std::to_string(failed) + " failed, " + count(warnings, "warning") + ", " + std::to_string(skipped) +
             " skipped, " + count(info, "figure"));
    if (json) {
        PrintJson({{"library", library}, {"strictness", strictness}, {"seed", seed}, {"checks", results},
                   {"passed", passed}, {"failed", failed}, {"warnings", warnings}, {"skipped", skipped},
                   {"figures", info}});
    }
    if (outputs.Size() > 0) {
        std::string error;
        const std::string& text = out.Text();
        // Both files are written before either is committed. If a write falls short, Commit is not
        // called and the outputs are abandoned.
        const bool written =
            (logOut == kNone || std::fwrite(text.data(), 1, text.size(), outputs.File(logOut)) == text.size()) &&
            (junitOut == kNone || WriteJunit(outputs.File(junitOut), "cabsim validate", {suite}));
        if (!written || !outputs.Commit(error)) {
            if (!written) outputs.Abandon();
            std::fprintf(stderr, "cabsim validate: %s\n",
                         error.empty() ? ("cannot write " + (logPath.empty() ? junitPath : logPath)).c_str() : error.c_str());
            // Outranks the checks' result: a run with failed checks also ends with this status if
            // its files could not be written. The results are already on standard output by then.
            return kExitInvalid;
        }
    }
    return failed > 0 ? kExitFailed : kExitOk;
}

// `cabsim __check ID LIBRARY RESULT ...`: one check (or one part of it) in this process, as the
// child of a validator. Not for users: `cabsim validate --in-process` is the way to debug one.
int ValidateChildCommand(int argc, char** argv) {
    CLI::App app{"one validator check in this process (internal)"};
    std::string id, library, resultPath;
    Context ctx;
    app.add_option("id", id)->required();
    app.add_option("library", library)->required();
    app.add_option("result", resultPath)->required();
    // The options write straight into ctx, so one that is left out keeps the default Context gives
    // it.
    app.add_option("--seed", ctx.seed);
    app.add_option("--strictness", ctx.strictness);
    app.add_option("--scratch", ctx.scratch);
    app.add_option("--timeout", ctx.timeout);
    app.add_option("--call-timeout", ctx.callTimeout);
    app.add_option("--part", ctx.part);
    app.add_option("--data", ctx.data);
    app.allow_windows_style_options(false);  // the same options everywhere; '/' starts a path
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;
    ctx.library = library;
    ctx.self = SelfPath();
    if (id == "load") {
        Library lib;
        std::string error;
        const bool ok = lib.Open(library, error);
        // The exit status tells only whether the result file was written. A library that would not
        // open still gives 0, with the failure and its reason in the file.
        return WriteResult(resultPath, Result{ok ? Status::Passed : Status::Failed, error}) ? 0 : 2;
    }
    const Check* check = FindCheck(id);
    if (check == nullptr) {
        std::fprintf(stderr, "cabsim __check: no check '%s'\n", id.c_str());
        return kExitInvalid;
    }
    return RunChild(*check, ctx, resultPath);
}

}  // namespace cabsim
