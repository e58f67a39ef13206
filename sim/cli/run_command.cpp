// `cabsim SCENARIO`: runs a scenario through the plug-in library as a host would and shows what
// the cab did. Exit status: 0 every expectation holds, 1 one fails, 2 invalid scenario or I/O error,
// 3 the library crashed, hung or ended the process.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/cli/commands.h"
#include "sim/cli/junit.h"
#include "sim/cli/shell.h"
#include "sim/cli/usage.h"
#include "sim/report/json.h"
#include "sim/cli/output.h"
#include "sim/cli/lint_options.h"
#include "sim/lint/render.h"
#include "sim/cli/summary.h"
#include "sim/host/guard.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/report/report.h"
#include "sim/run/changes_csv.h"
#include "sim/run/channel_list.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"
#include "sim/sweep/figures.h"

namespace cabsim {

namespace {

// What the outputs of a run of this scenario will take, roughly: the trace and the call log grow
// by a line per frame, the report by a chart point per metre or so.
constexpr uint64_t kCsvBytesPerFrame = 110;
constexpr uint64_t kCallLogBytesPerFrame = 110;
constexpr uint64_t kChangesBytesPerFrame = 40;  // a few changes a frame at most on average
// The report's estimate follows simulated seconds, not frames, so a smaller step leaves it
// unchanged while the per-frame outputs grow.
constexpr uint64_t kReportBytesPerSecond = 8 * 40;
constexpr uint64_t kReportBase = 200000;

// Upper estimate of the frame count: the quotient is cut to a whole number and two are added for
// the part lost and the ends. An end time of 10 with a step of 0.25 gives 40 + 2 = 42. It relies
// on a step above zero, since the quotient is converted to an integer.
uint64_t Frames(const Scenario& s) { return static_cast<uint64_t>(s.endTime / s.step) + 2; }

// Settles the outputs when the process ends early. After a library fault the call log up to the
// faulty call is the useful part for a bug report and is kept; every other output is removed. A
// run stopped from outside keeps nothing.
struct EarlyEnd {
    // Borrowed, and read by OnEarlyEnd without a null test, so it must be set before the guard is
    // armed.
    const OutputSet* outputs = nullptr;
    // Index of the output to rename into place after a library fault; SIZE_MAX is out of range and
    // keeps none.
    size_t keep = SIZE_MAX;
    // Built in full before the run, because the handler that prints it may not allocate.
    std::string faultMessage;  // said after the outputs are settled
};

// The guard hands back the pointer given to Guard::Arm. This may run inside a signal handler, so
// it only reads prepared data and calls AbandonNow and Guard::Say. Settling the files comes before
// the message, so that what the message says about them is already true.
void OnEarlyEnd(void* context, bool libraryFault) {
    const EarlyEnd* e = static_cast<const EarlyEnd*>(context);
    // Stopped while the summary is printed: every output is in place already.
    if (e->outputs->Committed()) return Guard::Say("cabsim: stopped; the outputs were written\n");
    e->outputs->AbandonNow(libraryFault ? e->keep : SIZE_MAX);
    Guard::Say(libraryFault ? e->faultMessage.c_str() : "cabsim: stopped; no output was written\n");
}

// Guards the run from the moment its outputs exist until they are committed or abandoned.
struct Armed {
    // Keeps only the address of `e`, which must therefore outlive this object and stay where it
    // is.
    Armed(double timeout, EarlyEnd& e) { Guard::Arm(timeout, OnEarlyEnd, &e); }
    ~Armed() { Guard::Disarm(); }
    // A copy would disarm the guard when it is destroyed, while the original still counts on it.
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// The expectations as test cases, under the scenario's name.
JunitSuite ExpectationSuite(const Scenario& s, const std::vector<Check>& checks, double seconds,
                            const std::string& command) {
    JunitSuite suite;
    suite.name = s.name;
    suite.seconds = seconds;
    suite.properties.push_back({"scenario", s.file});
    suite.properties.push_back({"command", command});
    // The class name is the scenario's file name without folder and extension: routes/demo.toml
    // becomes cabsim.demo.
    const std::string className = "cabsim." + Utf8Of(PathOf(s.file).stem());
    // Cases keep the order of the checks. The measured time belongs to the suite as a whole, as no
    // check is timed by itself.
    for (const Check& c : checks)
        suite.cases.push_back({c.name, className, c.ok ? JunitCase::Passed : JunitCase::Failed, c.text, "", 0.0});
    return suite;
}

}  // namespace

// Builds a command line that repeats the run's library, scenario and settings; output and lint
// options are not part of it. The library is named only when it differs from the default. Settings
// keep their order, because they are applied in order, and each is quoted, because a text such as
// vehicle.brake_decel*=0.9 holds a character the shell would expand.
std::string RerunCommand(const std::string& scenarioPath, const std::string& library,
                         const std::vector<FieldSetting>& settings) {
    std::string cmd = "cabsim";
    if (library != DefaultLibrary()) cmd += " -l " + ShellQuote(library);
    cmd += " " + ShellQuote(scenarioPath);
    for (const FieldSetting& f : settings) cmd += " --set " + ShellQuote(f.text);
    return cmd;
}

// Works in stages, each returning early on failure: options, scenario, route checks, outputs, run,
// expectations, result files, commit, summary. Up to the opening of the outputs nothing exists on
// disk to clean up; from there to Commit, a failing stage abandons the outputs before it returns.
int RunCommand(int argc, char** argv) {
    CLI::App app{"Runs a scenario through the cabsignal plug-in library and reports what the cab showed."};
    app.footer(CommandList() +
               "\nExit status: 0 every expectation holds, 1 one fails (or the library broke the host contract), "
               "2 invalid scenario, usage or I/O error, 3 the library crashed, hung or ended the process.");
    // An empty path means the output was not asked for; --out later fills in the CSV and HTML
    // paths if they are still empty.
    std::string scenarioPath, library = DefaultLibrary(), outDir, csvPath, htmlPath, recordPath;
    std::string channelsText, changesPath, junitPath, jsonPath;
    std::vector<std::string> setTexts;
    bool quiet = false, noProgress = false;
    double callTimeout = 0;
    app.add_option("scenario", scenarioPath, "scenario file (TOML)")->required();
    app.add_option("-l,--library", library, "plug-in library to load")->capture_default_str();
    app.add_option("-o,--out", outDir, "directory for <scenario>.html and <scenario>.csv");
    app.add_option("--csv", csvPath, "write the per-frame trace here");
    app.add_option("--html", htmlPath, "write the HTML report here");
    app.add_option("--record", recordPath, "write every call into the library here (call log)");
    app.add_option("--channels", channelsText,
                   "add panel and sound channels to the CSV trace: all, or a list such as "
                   "panel:21,panel:200-205,sound:1-4 (columns p21_mode, s2_overspeed, ...)");
    app.add_option("--changes", changesPath,
                   "write every change of a panel or sound channel here as CSV: time, position, channel, name, old, new");
    // Without allow_extra_args(false), an option that fills a vector would go on taking the
    // arguments after it, and in `--set run.start_position=120 demo.toml` the scenario would be
    // swallowed as a second setting.
    app.add_option("--set", setTexts,
                   "change a number of the scenario before it is checked: FIELD=VALUE (run.start_position=120, "
                   "route.station[1].dwell=20), or FIELD*=FACTOR to scale every number of a list or table "
                   "(vehicle.brake_decel*=0.9); repeatable, applied in order")
        ->type_name("FIELD=VALUE")->allow_extra_args(false);
    app.add_option("--junit", junitPath, "write the expectations here as JUnit XML, one test case each, for CI");
    app.add_option("--json", jsonPath,
                   "write the run's figures here as JSON: per station stop error, arrival and dwell; interventions "
                   "with reasons; the largest excess over the permitted speed; vigilance; each expectation");
    AddCallTimeout(app, callTimeout, "the run");
    app.add_flag("-q,--quiet", quiet, "print only failed expectations and errors");
    app.add_flag("--no-progress", noProgress, "no progress line, even on a terminal");
    // These vectors let the parser accept the options. The levels themselves are collected from
    // argc and argv further down, where the order between --deny and --allow is still visible; two
    // separate vectors do not hold it.
    std::vector<std::string> lintDeny, lintAllow;
    app.add_option("--deny", lintDeny, "make route check RULE an error: the run does not start (see cabsim lint)")
        ->type_name("RULE")->allow_extra_args(false);
    app.add_option("--allow", lintAllow, "do not print route check RULE (id, name, group or all)")->type_name("RULE")->allow_extra_args(false);
    app.allow_windows_style_options(false);  // the same options everywhere; '/' starts a path
    app.set_version_flag("--version", std::string("cabsim ") + CABSIM_VERSION);
    // A result of zero or more is an exit status to return at once; a negative one means carry on.
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    std::vector<int> csvChannels;
    if (!channelsText.empty()) {
        std::string why;
        if (!cabsim::ParseChannelList(channelsText, csvChannels, why)) {
            std::fprintf(stderr, "cabsim: --channels: %s\n", why.c_str());
            return kExitInvalid;
        }
        // --out counts as well, because it supplies a CSV path further down.
        if (csvPath.empty() && outDir.empty()) {
            std::fprintf(stderr, "cabsim: --channels adds columns to the CSV trace: give --csv FILE or --out DIR too\n");
            return kExitInvalid;
        }
    }

    std::vector<FieldSetting> fieldSettings;
    // Order is kept because it changes the result: a field set to 1 and then scaled by 0.9 ends as
    // 0.9, while scaling first and setting afterwards ends as 1.
    for (const std::string& text : setTexts) {
        FieldSetting f;
        std::string why;
        if (!ParseFieldSetting(text, f, why)) {
            std::fprintf(stderr, "cabsim: --set %s\n", why.c_str());
            return kExitInvalid;
        }
        fieldSettings.push_back(f);
    }
    cabsim::Scenario s;
    try {
        s = cabsim::ReadScenario(scenarioPath, fieldSettings);
    } catch (const cabsim::ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return kExitInvalid;
    }

    // The route checks of `cabsim lint`, before anything runs; only denied ones stop the run.
    {
        lint::Settings settings;
        std::string lintError;
        // The scenario's own lint settings go in first, and the command line then works on that
        // same object. If the first step fails, the second is not run.
        if (!lint::ApplyScenario(s, settings, lintError) || !CollectLintLevels(argc, argv, settings, lintError)) {
            std::fprintf(stderr, "cabsim: %s\n", lintError.c_str());
            return kExitInvalid;
        }
        std::vector<lint::Finding> findings = lint::Check(s, settings);
        // Decided on the full list, before --quiet thins it out. The filter keeps denied findings,
        // so a refused run still shows its cause.
        bool denied = false;
        for (const lint::Finding& f : findings) denied = denied || f.level == lint::Level::Deny;
        if (quiet) std::erase_if(findings, [](const lint::Finding& f) { return f.level != lint::Level::Deny; });
        lint::PrintFindings(stdout, findings, settings);
        if (!findings.empty() && !quiet) std::printf("\n");
        // Pushes the findings out before anything goes to standard error, so the two keep their
        // order on a shared terminal, and before the library is loaded, whose crash could lose
        // buffered text.
        std::fflush(stdout);
        if (denied) {
            std::fprintf(stderr, "cabsim: %s: route checks failed (%s); the run does not start\n", s.name.c_str(),
                         lint::Tally(findings).c_str());
            // The scenario was readable but did not pass, so this shares the status of a failed
            // expectation, not that of invalid input.
            return kExitFailed;
        }
    }

    // Every output is named, checked and created before the library is loaded.
    OutputSet outputs;
    // Only registers the folder; Open creates it. An explicit path wins over the derived one: with
    // --out runs, --csv x.csv and demo.toml, the outputs are x.csv and runs/demo.html. The
    // extension is appended to the stem, so demo.v2.toml gives demo.v2.csv.
    if (!outDir.empty()) {
        outputs.CreateFolder(outDir);
        std::string stem = Utf8Of(PathOf(scenarioPath).stem());
        if (csvPath.empty()) csvPath = Utf8Of(PathOf(outDir) / PathOf(stem + ".csv"));
        if (htmlPath.empty()) htmlPath = Utf8Of(PathOf(outDir) / PathOf(stem + ".html"));
    }
    const uint64_t frames = Frames(s);
    constexpr size_t kNone = SIZE_MAX;
    // File and TempPath index without a range check, so each index is compared with kNone before
    // use.
    size_t csvOut = kNone, recordOut = kNone, htmlOut = kNone, changesOut = kNone, junitOut = kNone, jsonOut = kNone;
    // A channel column adds at most a dozen bytes to every row.
    const uint64_t csvRow = kCsvBytesPerFrame + 12 * static_cast<uint64_t>(csvChannels.size());
    // With 42 frames and 5 channels a row is taken as 110 + 60 = 170 bytes and the file as 7140.
    if (!csvPath.empty()) csvOut = outputs.Add(csvPath, "--csv", frames * csvRow);
    if (!changesPath.empty()) changesOut = outputs.Add(changesPath, "--changes", frames * kChangesBytesPerFrame);
    if (!recordPath.empty()) recordOut = outputs.Add(recordPath, "--record", frames * kCallLogBytesPerFrame);
    // A few hundred bytes per expectation, station and intervention at most.
    const uint64_t resultBytes = 4096 + 512 * (s.stations.size() + s.expect.seen.size() + s.expect.never.size() +
                                               s.expect.final.size() + 16);
    // Three stations and four expectations give 4096 + 512 * (3 + 4 + 16) = 15872 bytes, used for
    // both result files.
    if (!junitPath.empty()) junitOut = outputs.Add(junitPath, "--junit", resultBytes);
    if (!jsonPath.empty()) jsonOut = outputs.Add(jsonPath, "--json", resultBytes);
    // An end time of 600 seconds gives 200000 + 600 * 320 = 392000 bytes.
    if (!htmlPath.empty())
        htmlOut = outputs.Add(htmlPath, "--html",
                              kReportBase + static_cast<uint64_t>(s.endTime) * kReportBytesPerSecond);
    std::string error;
    // Inputs no output may land on: the scenario, the tables it reads and the library.
    std::vector<InputFile> inputs{{scenarioPath, "scenario"}, {library, "library"}};
    if (!s.beaconTable.empty()) inputs.push_back({s.beaconTable, "beacon table"});
    if (!s.stationTable.empty()) inputs.push_back({s.stationTable, "station table"});
    // Check creates nothing and Open runs only once it has passed, so a refused set leaves the
    // disk as it was.
    if (!outputs.Check(inputs, error) || !outputs.Open(error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return kExitInvalid;
    }

    cabsim::RunOptions opts;
    opts.library = library;
    // Null switches the trace off. The stream stays owned by the OutputSet, which closes it in
    // Commit or when abandoning.
    opts.csv = csvOut != kNone ? outputs.File(csvOut) : nullptr;
    opts.record = recordOut != kNone ? outputs.File(recordOut) : nullptr;
    opts.progress = !noProgress && IsTerminal(stderr);
    opts.chart = htmlOut != kNone;
    opts.csvChannels = csvChannels;
    cabsim::Results res;
    EarlyEnd early;
    early.outputs = &outputs;
    // With no recording this is kNone, which AbandonNow takes as keep nothing.
    early.keep = recordOut;
    early.faultMessage = recordOut != kNone ? "cabsim: the call log up to and including that call is in " +
                                                  recordPath + "; no other output was written\n"
                                            : "cabsim: no output was written (--record keeps the calls up to a fault)\n";
    // Everything the handler reads is filled in by now, as it may be called from here on. Declared
    // after `outputs` and `early`, this is destroyed first, so the guard is disarmed before either
    // goes away. It stays armed through the summary, which is why OnEarlyEnd asks Committed.
    Armed armed(callTimeout, early);
    const auto started = std::chrono::steady_clock::now();
    if (!cabsim::Run(s, opts, res, error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        outputs.Abandon();
        return kExitInvalid;
    }

    std::vector<cabsim::Check> checks = cabsim::CheckExpectations(s, res);
    // Affects only the exit status: a run with failed expectations still writes and commits its
    // outputs, so they can be examined. With no expectations it stays true.
    bool allOk = true;
    for (const cabsim::Check& c : checks) allOk = allOk && c.ok;
    if (changesOut != kNone && !cabsim::WriteChangesCsv(outputs.File(changesOut), res.changes, res.places)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", changesPath.c_str());
        outputs.Abandon();
        return kExitInvalid;
    }
    // Taken before the JUnit file is written, because the figure goes into it; the time covers the
    // run, the checks and the change log.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string command = RerunCommand(scenarioPath, library, fieldSettings);
    if (junitOut != kNone && !WriteJunit(outputs.File(junitOut), s.name, {ExpectationSuite(s, checks, seconds, command)})) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", junitPath.c_str());
        outputs.Abandon();
        return kExitInvalid;
    }
    if (jsonOut != kNone) {
        const std::string text = JsonText(RunFigures(s, res, checks, command), 1) + "\n";
        // A short count reveals a failed write, but bytes still buffered go out only when Commit
        // closes the file, so success here is not final.
        if (std::fwrite(text.data(), 1, text.size(), outputs.File(jsonOut)) != text.size()) {
            std::fprintf(stderr, "cabsim: cannot write %s\n", jsonPath.c_str());
            outputs.Abandon();
            return kExitInvalid;
        }
    }
    // The report writer opens its file by path, so it gets the temporary one; the message names
    // the destination the user knows.
    if (htmlOut != kNone && !cabsim::WriteReport(outputs.TempPath(htmlOut), s, res, checks, error)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", htmlPath.c_str());
        outputs.Abandon();
        return kExitInvalid;
    }
    // Comes after the last write, since it closes the files. On failure it abandons the rest
    // itself, so no Abandon follows. The summary waits until here so that it lists only files
    // already in place.
    if (!outputs.Commit(error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return kExitInvalid;
    }
    if (!quiet) {
        cabsim::PrintSummary(stdout, s, res, checks);
        std::printf("\n  cabsim %s, library %s (plug-in interface 0x%08x)\n", CABSIM_VERSION, library.c_str(),
                    static_cast<unsigned>(res.interfaceVersion));
    } else {
        for (const cabsim::Check& c : checks)
            if (!c.ok) std::printf("%s: FAIL %s\n", s.name.c_str(), c.text.c_str());
    }
    // These lines test the paths, not the indices, so files named through --out are listed too.
    if (!quiet && !htmlPath.empty()) std::printf("  report: %s\n", htmlPath.c_str());
    if (!quiet && !csvPath.empty()) std::printf("  trace:  %s\n", csvPath.c_str());
    if (!quiet && !recordPath.empty()) std::printf("  calls:  %s\n", recordPath.c_str());
    if (!quiet && !changesPath.empty()) std::printf("  changes: %s\n", changesPath.c_str());
    if (!quiet && !junitPath.empty()) std::printf("  junit:  %s\n", junitPath.c_str());
    if (!quiet && !jsonPath.empty()) std::printf("  figures: %s\n", jsonPath.c_str());
    if (!allOk) {
        std::fprintf(stderr, "cabsim: %s: an expectation failed\n", s.name.c_str());
        return kExitFailed;
    }
    return 0;
}

}  // namespace cabsim
