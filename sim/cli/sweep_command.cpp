// `cabsim sweep SCENARIO --vary FIELD=FROM..TO:STEPS ...`: the scenario over a grid (or a Latin
// hypercube) of its numbers, each variant a plain run in a child process of its own, on every
// core. Exit status: 0 every variant's expectations hold, 1 some do not (or a run broke), 2 the
// sweep is invalid (a variant the scenario checks refuse, usage, I/O).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/cli/junit.h"
#include "sim/cli/output.h"
#include "sim/cli/shell.h"
#include "sim/cli/usage.h"
#include "sim/host/guard.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/vehicle_fields.h"
#include "sim/report/json.h"
#include "sim/sweep/page.h"
#include "sim/sweep/plan.h"
#include "sim/sweep/pool.h"
#include "sim/sweep/results.h"
#include "sim/host/process.h"

namespace cabsim {

namespace {

using namespace cabsim::sweep;

// Passed to GridSize as the cap; the range of --samples ends at the same number.
constexpr uint64_t kMaxVariants = 1000000;
// Limits only the messages: further invalid variants are still counted.
constexpr size_t kErrorsShown = 5;

// Turns an index from 0 into the number people see, padded to at least four digits: 0 gives 0001
// and 41 gives 0042. File names and messages share it, so a variant is found under one number
// everywhere. Beyond four digits it simply grows, 9999 giving 10000.
std::string Numbered(size_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "%04zu", i + 1);
    return b;
}

// Joined with spaces and without quoting, so it is for messages; a command to run comes from
// RerunCommand.
std::string SettingsText(const Variant& v) {
    std::string out;
    for (const FieldSetting& f : v.settings) out += (out.empty() ? "" : " ") + f.text;
    return out;
}

// The last lines a child printed, for the message of a run that broke.
std::string Tail(const std::string& path) {
    // An unreadable log gives an empty string, which the caller takes as nothing to add.
    std::string text, why;
    if (!ReadWholeFile(path, text, why)) return "";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Counted in bytes from the end, where the reason for a failure usually stands: 1000 bytes
    // come back as "..." and the last 600.
    const size_t keep = 600;
    return text.size() > keep ? "..." + text.substr(text.size() - keep) : text;
}

// Redraws one line by starting with a carriage return, and ends it with a newline only when all
// are done. `done` must not exceed `total`, or the count of blanks would go negative and turn into
// a huge size.
void Progress(size_t done, size_t total, double seconds) {
    const int width = 30;
    // Whole-number division, so the bar fills only at the end: 7 of 20 gives 30 * 7 / 20 = 10
    // marks and 20 blanks. A total of zero is replaced by 1 to avoid dividing by it.
    const int filled = static_cast<int>(width * done / (total == 0 ? 1 : total));
    std::fprintf(stderr, "\r[%s%s] %zu/%zu variants, %.1f s", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total, seconds);
    if (done == total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// Joins the figures files of a sweep spread over machines (--plan) into one sweep.
bool Merge(const std::vector<std::string>& files, Sweep& s, std::string& error) {
    // The first file sets the scenario and the axes, each later one must match them, and the
    // ranges are then worked out from the values found. The result has the same form as a sweep
    // that ran here, so the reporting in SweepCommand serves both. On false the sweep may be
    // partly filled and is not to be used.
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());  // sweep-0001.json, sweep-0002.json, ... in plan order
    for (const std::string& f : sorted) {
        VariantResult v;
        if (!ReadFigures(f, v, error)) return false;
        if (s.variants.empty()) {
            s.scenario = v.figures.value("scenario", "");
            s.file = v.figures.value("file", "");
            for (const FieldSetting& fs : v.variant.settings) {
                Axis a;
                a.field = fs.field;
                a.scale = fs.scale;
                // A placeholder from the first run alone; the real ends and step count are set
                // once all the files are read.
                a.from = a.to = fs.value;
                s.axes.push_back(a);
            }
        }
        // The sizes are compared first, and the loop stops at the first mismatch, so neither list
        // is indexed past its end. Fields have to come in the same order too, because values are
        // later matched to axes by position.
        bool same = v.variant.settings.size() == s.axes.size() && v.figures.value("scenario", "") == s.scenario;
        for (size_t i = 0; same && i < s.axes.size(); ++i)
            same = v.variant.settings[i].field == s.axes[i].field && v.variant.settings[i].scale == s.axes[i].scale;
        if (!same) {
            error = f + ": a run of another sweep (scenario '" + v.figures.value("scenario", "") + "', settings " +
                    SettingsText(v.variant) + ")";
            return false;
        }
        s.variants.push_back(std::move(v));
    }
    // The axes from the values seen; a full grid when every combination of them is there once.
    uint64_t combinations = 1;
    for (size_t a = 0; a < s.axes.size(); ++a) {
        std::set<double> seen;
        for (const VariantResult& v : s.variants) seen.insert(v.variant.values[a]);
        // The set cannot be empty here: there are axes only when a first variant was read. Being
        // sorted, its ends are the lowest and highest value.
        s.axes[a].from = *seen.begin();
        s.axes[a].to = *seen.rbegin();
        s.axes[a].steps = static_cast<int>(seen.size());
        s.axes[a].text = s.axes[a].field + (s.axes[a].scale ? "*=" : "=") + Show(s.axes[a].from) + ".." +
                         Show(s.axes[a].to) + ":" + std::to_string(seen.size());
        // Three values on one axis and four on another make 12 combinations.
        combinations *= seen.size();
    }
    std::set<std::vector<double>> distinct;
    for (const VariantResult& v : s.variants) distinct.insert(v.variant.values);
    // Both tests are needed: 12 files could still hold one point twice and miss another. With the
    // count right and every point distinct, each combination is there once.
    s.grid = combinations == s.variants.size() && distinct.size() == s.variants.size();
    // A grid's steps are even when the merged values are the grid's own.
    for (size_t a = 0; s.grid && a < s.axes.size(); ++a) {
        std::set<double> seen;
        for (const VariantResult& v : s.variants) seen.insert(v.variant.values[a]);
        size_t k = 0;
        for (double x : seen) {
            const Axis& ax = s.axes[a];
            // The wanted value goes through MakeFieldSetting as well, so that it is rounded like a
            // setting and can be compared exactly. For 1, 1.1, 1.3 the second of three steps
            // should be 1.15, so the set is treated as points. A single step takes `from`
            // directly, which avoids dividing by zero.
            const double want = MakeFieldSetting(ax.field, ax.scale, ax.steps == 1 ? ax.from : ax.from + (ax.to - ax.from) * static_cast<double>(k) / (ax.steps - 1)).value;
            s.grid = s.grid && want == x;
            ++k;
        }
    }
    // Ordered value by value from the first axis, so the last axis changes fastest. Loose points
    // stay in the order of their sorted file names.
    if (s.grid)
        std::sort(s.variants.begin(), s.variants.end(),
                  [](const VariantResult& a, const VariantResult& b) { return a.variant.values < b.variant.values; });
    s.method = std::string(s.grid ? "grid" : "points") + ", merged from " + std::to_string(files.size()) + " result files";
    return true;
}

// A sweep stopped from outside (Ctrl+C, kill) leaves nothing: its children and scratch are ended
// by the process layer, then this abandons whatever outputs exist and says so. Async-signal-safe.
struct Stopping {
    // Atomic because a stop may read it at any moment while SweepCommand sets or clears it. Null
    // during the runs, when there is no output yet.
    std::atomic<const OutputSet*> outputs{nullptr};  // once they are open, until committed or gone
    // Declared after the outputs: they are forgotten here before they are destroyed.
    struct Forget {
        // A destructor clears the pointer on every return, including the failures between opening
        // and committing.
        Stopping& s;
        ~Forget() { s.outputs.store(nullptr); }
    };
};

void OnStopped(const void* context) {
    // The pointer is loaded once and then used, so the test and the call see the same value. Null
    // leaves only the message to say.
    if (const OutputSet* o = static_cast<const Stopping*>(context)->outputs.load()) o->AbandonNow(SIZE_MAX);
    Guard::Say("cabsim sweep: stopped; no output was written\n");
}

// Settles a stop from outside for as long as it lives.
struct SettledOnStop {
    // Stores the address of `s`, which has to outlive this object; SweepCommand declares it just
    // before for that reason.
    explicit SettledOnStop(const Stopping& s) { SettleOnStop(OnStopped, &s); }
    ~SettledOnStop() { SettleOnStop(nullptr, nullptr); }
    // A copy going out of scope would unregister the handler for the one that remains.
    SettledOnStop(const SettledOnStop&) = delete;
    SettledOnStop& operator=(const SettledOnStop&) = delete;
};

// The vehicle's fields a sweep varies, a line each with the form it takes, from the table that
// defines them.
std::string VehicleFieldsHelp() {
    std::string text = "Vehicle fields (any other number of the scenario varies as well):\n";
    for (const VehicleField& f : kVehicleFields) {
        // A field of the Count shape is not listed; a single number is shown with "=" and the
        // other shapes with "*=", since a list or table can only be scaled as a whole.
        if (f.shape == VehicleField::Count) continue;
        std::string field = std::string("  vehicle.") + f.name + (f.shape == VehicleField::Number ? "=" : "*=");
        // Pads to column 30, or by one blank when the field is too long: 20 characters become 30,
        // and 35 become 36.
        field.resize(std::max<size_t>(field.size() + 1, 30), ' ');
        text += field + f.what + "\n";
    }
    return text + "\n";
}

// A variant that broke has no figures to read, so it becomes one case named "run" in the error
// state. Without it the suite would be empty and could pass for a success.
JunitSuite VariantSuite(const Sweep& s, size_t i) {
    const VariantResult& v = s.variants[i];
    JunitSuite suite;
    suite.name = "variant " + Numbered(i) + ": " + SettingsText(v.variant);
    suite.properties.push_back({"command", v.command});
    const std::string className = "cabsim.sweep." + Utf8Of(PathOf(s.file).stem());
    if (!v.ran) {
        suite.cases.push_back({"run", className, JunitCase::Error, v.problem, v.problem + "\nrerun: " + v.command, 0.0});
        return suite;
    }
    // Needs an "expectations" entry in the figures of any variant that ran: on a constant object
    // this access does not create a missing one.
    for (const auto& e : v.figures["expectations"]) {
        const bool ok = e.value("ok", false);
        suite.cases.push_back({e.value("name", ""), className, ok ? JunitCase::Passed : JunitCase::Failed,
                               e.value("text", ""), ok ? "" : e.value("text", "") + "\nrerun: " + v.command, 0.0});
    }
    return suite;
}

}  // namespace

// Both ways in, a fresh sweep and --merge, fill the same Sweep; --plan prints commands from it and
// leaves. Otherwise the output names are checked, the variants run in child processes unless
// merged, the worst are run again for their reports, and the files are written and committed
// together. The printed summary comes last. What is invalid ends with status 2 through `fail`,
// while a run that breaks is recorded in its variant and the sweep goes on.
int SweepCommand(int argc, char** argv) {
    CLI::App app{
        "Runs a scenario over a range of its numbers: a grid (--vary FIELD=FROM..TO:STEPS, repeatable) or N seeded "
        "Latin-hypercube points (--samples N --seed S). A FIELD is any number of the scenario "
        "(run.start_position, route.station[2].dwell, vehicle.emergency_decel); FIELD*=FROM..TO scales every number "
        "of a list or table (vehicle.brake_decel, vehicle.traction). A [sweep] table in the scenario (vary = [...], "
        "samples, seed) holds the same. Every variant is checked as a scenario first, then each runs through the "
        "library in a child process of its own, on every core.",
        "cabsim sweep"};
    app.footer(
        VehicleFieldsHelp() +
        "Outputs: --out DIR writes DIR/sweep.html (the report), DIR/sweep.csv and DIR/sweep.json (one row per variant, "
        "with the command that reruns it alone) and DIR/runs/ (the run reports of the worst variants).\n"
        "Many machines: --plan prints one self-contained command per variant; run them anywhere, then "
        "cabsim sweep --merge sweep-*.json --out DIR joins their results into the same report.\n"
        "Exit status: 0 every variant's expectations hold, 1 some do not or a run broke, 2 invalid sweep, usage or "
        "I/O error.");
    std::vector<std::string> inputs, vary;
    std::string library = DefaultLibrary(), outDir, junitPath;
    // Zero samples means a grid; the option itself accepts only 1 and above.
    int samples = 0, jobs = DefaultJobs(), reports = 3;
    uint64_t seed = 1;
    double timeout = 600.0;
    bool plan = false, merge = false, noProgress = false;
    app.add_option("inputs", inputs, "the scenario (TOML), or with --merge the result files to join")->required();
    app.add_option("--vary", vary,
                   "a field's range, as in vehicle.emergency_decel=1..1.3:4; FIELD*= scales every number of a list "
                   "or table; STEPS, the grid's points, is left out with --samples (repeatable; a grid of every "
                   "combination)")
        ->type_name("FIELD[*]=FROM..TO[:STEPS]")->allow_extra_args(false);
    auto* samplesOpt = app.add_option("--samples", samples, "instead of the grid, N Latin-hypercube points over the ranges")
                           ->check(CLI::Range(1, 1000000));
    // The option pointers are kept so that count() can tell a value the user gave from the
    // default: a seed of 1 looks the same either way.
    auto* seedOpt = app.add_option("--seed", seed, "seed of the sampled points")->capture_default_str();
    app.add_option("-j,--jobs", jobs, "variants run at once")->capture_default_str()->check(CLI::Range(1, kMaxChildren));
    app.add_option("-l,--library", library, "plug-in library to load")->capture_default_str();
    app.add_option("-o,--out", outDir, "write sweep.html, sweep.csv, sweep.json and runs/ here");
    app.add_option("--junit", junitPath, "write each variant's expectations here as JUnit XML, one suite per variant");
    app.add_option("--reports", reports, "run reports written for this many of the worst variants")
        ->capture_default_str()->check(CLI::Range(0, 100));
    app.add_option("--timeout", timeout, "seconds one variant may take before it counts as hung")->capture_default_str()
        ->check(CLI::Range(1.0, 86400.0));
    app.add_flag("--plan", plan, "print one self-contained command per variant and run nothing");
    app.add_flag("--merge", merge, "join the result files of --plan's commands into one sweep");
    app.add_flag("--no-progress", noProgress, "no progress bar, even on a terminal");
    app.allow_windows_style_options(false);  // the same options everywhere; '/' starts a path
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;
    auto fail = [](const std::string& m) {
        std::fprintf(stderr, "cabsim sweep: %s\n", m.c_str());
        return kExitInvalid;
    };

    Sweep s;
    std::string error;
    std::string scenarioPath;
    Scenario base;
    if (merge) {
        if (!vary.empty() || samplesOpt->count() > 0 || plan)
            return fail("--merge joins finished results: leave out --vary, --samples and --plan");
        if (!Merge(inputs, s, error)) return fail(error);
    } else {
        if (inputs.size() != 1) return fail("give one scenario (or --merge with result files)");
        scenarioPath = inputs[0];
        try {
            // The scenario is read unchanged first, for its [sweep] table and its table files. It
            // therefore has to be valid by itself, even where the ranges would replace the
            // offending number.
            base = ReadScenario(scenarioPath);
        } catch (const ScenarioError& e) {
            return fail(e.what());
        }
        // The command line's ranges, else the scenario's own [sweep] table.
        const bool fromTable = vary.empty();
        if (fromTable) vary = base.sweep.vary;
        // Samples and seed are taken from the table only along with its ranges. With --vary on the
        // command line and samples in the table, the sweep is a grid unless --samples is given
        // too.
        if (samplesOpt->count() == 0 && fromTable) samples = base.sweep.samples;
        if (seedOpt->count() == 0 && fromTable) seed = base.sweep.seed;
        if (vary.empty())
            return fail(scenarioPath + ": nothing to vary: give --vary FIELD=FROM..TO:STEPS, or a [sweep] table with vary = [...]");
        for (size_t i = 0; i < vary.size(); ++i) {
            Axis a;
            // The second argument says whether the range needs its STEPS, which only a grid uses.
            if (!ParseAxis(vary[i], samples == 0, a, error)) {
                // An error in the table is reported at its place in the scenario file. The index
                // is tested against the list of places, which is a separate vector.
                if (fromTable && i < base.sweep.varyAt.size()) {
                    const SourceLoc& at = base.sweep.varyAt[i];
                    return fail(at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                                ": field 'sweep.vary[" + std::to_string(i) + "]': " + error);
                }
                return fail("--vary " + error);
            }
            for (const Axis& other : s.axes)
                if (other.field == a.field) return fail("--vary " + a.field + " is given twice");
            s.axes.push_back(a);
        }
        s.scenario = base.name;
        s.file = scenarioPath;
        s.grid = samples == 0;
        std::vector<Variant> variants;
        if (s.grid) {
            // Counted before the grid is built, so an oversized one is refused without allocating
            // it: four axes of 40 steps would be 2560000 variants.
            const uint64_t n = GridSize(s.axes, kMaxVariants);
            if (n > kMaxVariants)
                return fail("the grid has more than " + std::to_string(kMaxVariants) +
                            " variants: fewer steps, or --samples N for N points over the same ranges");
            variants = Grid(s.axes);
            s.method = "grid";
        } else {
            variants = LatinHypercube(s.axes, samples, seed);
            s.method = "Latin hypercube, " + std::to_string(samples) + " samples, seed " + std::to_string(seed);
        }
        // Every variant is checked as a scenario before anything runs.
        size_t invalid = 0;
        std::string shown;
        for (size_t i = 0; i < variants.size(); ++i) {
            try {
                (void)ReadScenario(scenarioPath, variants[i].settings);
            } catch (const ScenarioError& e) {
                // The increment happens for every refused variant, the text only for the first
                // five. Seven refusals print five lines and "... and 2 more".
                if (invalid++ < kErrorsShown) shown += "  variant " + Numbered(i) + " (" + SettingsText(variants[i]) + "): " + e.what() + "\n";
            }
        }
        if (invalid > 0) {
            std::fprintf(stderr, "cabsim sweep: %zu of %zu variants are not valid scenarios; nothing ran:\n%s%s", invalid,
                         variants.size(), shown.c_str(),
                         invalid > kErrorsShown ? ("  ... and " + std::to_string(invalid - kErrorsShown) + " more\n").c_str() : "");
            return kExitInvalid;
        }
        for (Variant& v : variants) {
            VariantResult r;
            // Has to come before the move below, which takes the settings away from `v`.
            r.command = RerunCommand(scenarioPath, library, v.settings);
            r.variant = std::move(v);
            s.variants.push_back(std::move(r));
        }
    }

    if (plan) {
        // Self-contained: each line runs alone anywhere this scenario and library are, and writes the
        // figures file that --merge joins.
        for (size_t i = 0; i < s.variants.size(); ++i) {
            // With --out the folder is only part of the printed name and is not created here. The
            // padded numbers let --merge sort the files back into this order.
            const std::string result = outDir.empty() ? "sweep-" + Numbered(i) + ".json"
                                                      : Utf8Of(PathOf(outDir) / PathOf("sweep-" + Numbered(i) + ".json"));
            std::printf("%s --quiet --no-progress --json %s\n", s.variants[i].command.c_str(), ShellQuote(result).c_str());
        }
        return kExitOk;
    }

    // The outputs are checked before anything runs; they are created once the runs are done, when it
    // is known which variants' run reports go beside the sweep's own files.
    std::vector<InputFile> inputFiles;
    for (const std::string& f : inputs) inputFiles.push_back({f, merge ? "result file" : "scenario"});
    if (!merge) {
        inputFiles.push_back({library, "library"});
        if (!base.beaconTable.empty()) inputFiles.push_back({base.beaconTable, "beacon table"});
        if (!base.stationTable.empty()) inputFiles.push_back({base.stationTable, "station table"});
    }
    const uint64_t perVariant = 4096, n = s.variants.size();
    // Names the outputs in a fixed order that the writing below depends on: page 0, CSV 1, JSON 2,
    // then JUnit at 3, or at 0 without --out. It is used twice, for the check before the runs and
    // for the real set after them.
    auto name = [&](OutputSet& o) {
        if (!outDir.empty()) {
            o.CreateFolder(outDir);
            o.Add(Utf8Of(PathOf(outDir) / "sweep.html"), "--out", 100000 + n * perVariant);
            o.Add(Utf8Of(PathOf(outDir) / "sweep.csv"), "--out", n * 1024);
            o.Add(Utf8Of(PathOf(outDir) / "sweep.json"), "--out", n * perVariant);
        }
        if (!junitPath.empty()) o.Add(junitPath, "--junit", n * perVariant);
    };
    {
        // This set is only checked and not opened. It catches a bad name now instead of after a
        // long sweep.
        OutputSet probe;
        name(probe);
        if (!probe.Check(inputFiles, error)) return fail(error);
    }

    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    Stopping stopping;
    // Declared after `stopping`, so the handler is unregistered before the object it reads is
    // destroyed.
    const SettledOnStop settled(stopping);
    ScratchDir scratch;
    if (!scratch.ok()) return fail("cannot create a temporary directory");
    const std::string self = SelfPath();
    // One variant as a plain run in a child process: `cabsim run SCENARIO --set ... EXTRA`.
    auto runChild = [&](size_t i, const std::vector<std::string>& extra, const std::string& stem,
                        const VariantResult& r) {
        // The words go to the child as a list, so unlike the printed rerun commands they are not
        // quoted for a shell.
        std::vector<std::string> args = {self, "run", scenarioPath, "-l", library};
        for (const FieldSetting& f : r.variant.settings) {
            args.push_back("--set");
            args.push_back(f.text);
        }
        args.insert(args.end(), {"--quiet", "--no-progress"});
        args.insert(args.end(), extra.begin(), extra.end());
        // The stem keeps the two kinds of run apart: v0001.out for the sweep's own run and
        // r0001.out for the one that makes the report.
        const std::string log = scratch.File(stem + Numbered(i) + ".out");
        return std::make_pair(RunChild(args, log, timeout), log);
    };
    if (!merge) {
        const bool progress = !noProgress && IsTerminal(stderr);
        RunPool(
            s.variants.size(), jobs,
            [&](size_t i) {
                // Each call changes only its own element and uses files with its own number, so
                // jobs do not meet. The vector must keep its size while the pool runs.
                VariantResult& r = s.variants[i];
                const std::string figures = scratch.File("v" + Numbered(i) + ".json");
                auto [exit, log] = runChild(i, {"--json", figures}, "v", r);
                std::string why;
                // Saved because ReadFigures fills the whole of `r` from the child's file; the
                // command made here is put back afterwards.
                const std::string command = r.command;
                // Status 1 is a completed run too: its expectations failed, but the figures are
                // there. Any other status, or figures that cannot be read, makes the variant one
                // that did not run.
                if (exit.how == ChildExit::Exited && (exit.code == kExitOk || exit.code == kExitFailed) &&
                    ReadFigures(figures, r, why)) {
                    r.command = command;
                    return;
                }
                r.ran = false;
                r.problem = (exit.how == ChildExit::Exited && exit.code == 3 ? "the library broke: "
                             : exit.how == ChildExit::TimedOut            ? "hung: "
                             : exit.how == ChildExit::Signalled           ? "crashed: "
                                                                                     : "failed: ") +
                            exit.describe;
                const std::string tail = Tail(log);
                if (!tail.empty()) r.problem += ": " + tail;
            },
            [&](size_t done) {
                if (progress) Progress(done, s.variants.size(), elapsed());
            });
    }
    // Taken before the report runs and the writing, so the rate printed at the end is that of the
    // sweep's runs alone.
    const double seconds = elapsed();

    // The worst variants' own run reports, one click from the sweep report: the worst of each
    // metric in metric order, failing variants first.
    const std::vector<Metric> metrics = Metrics(s);
    // Runs parallel to `metrics`: worst[m] is a variant's index, or negative when there is none
    // for that metric.
    const std::vector<int> worst = WorstOf(s, metrics);
    std::vector<std::pair<size_t, std::string>> pages;  // variant, its report
    // Merged results are left out because there is no scenario path here to run again.
    if (!outDir.empty() && !merge) {
        std::vector<size_t> chosen;
        for (int pass = 0; pass < 2; ++pass)
            for (int w : worst) {
                if (w < 0 || static_cast<int>(chosen.size()) >= reports) continue;
                const size_t v = static_cast<size_t>(w);
                // The first pass takes variants that failed, the second those that passed. If the
                // worst are 4, 7, 4 and only 7 failed, 7 is chosen first, then 4 once.
                if (!s.variants[v].ran || (pass == 0) == s.variants[v].Ok()) continue;
                if (std::find(chosen.begin(), chosen.end(), v) == chosen.end()) chosen.push_back(v);
            }
        for (size_t v : chosen) {
            const std::string page = scratch.File("r" + Numbered(v) + ".html");
            auto [exit, log] = runChild(v, {"--html", page}, "r", s.variants[v]);
            std::string text, why;
            // Status 1 is accepted, as failing variants are the ones most wanted here. A report
            // that cannot be made costs a message and its link, not the sweep.
            if (exit.how != ChildExit::Exited || exit.code > kExitFailed || !ReadWholeFile(page, text, why)) {
                std::fprintf(stderr, "cabsim sweep: the run report of variant %zu was not written (%s)\n", v + 1,
                             exit.describe.c_str());
                continue;
            }
            // Serves as the output's name below the folder and is set before Document reads the
            // sweep.
            s.variants[v].report = "runs/variant-" + Numbered(v) + ".html";
            pages.emplace_back(v, std::move(text));
        }
    }

    OutputSet outputs;
    const Stopping::Forget forget{stopping};
    name(outputs);
    if (!pages.empty()) outputs.CreateFolder(Utf8Of(PathOf(outDir) / "runs"));
    // The run reports follow the outputs named so far, so page p is output firstPage + p: with
    // --out and --junit the first is number 4.
    const size_t firstPage = outputs.Size();
    for (const auto& [v, text] : pages) outputs.Add(Utf8Of(PathOf(outDir) / PathOf(s.variants[v].report)), "--out", text.size());
    // Checked again because the run reports were not yet known when the probe was checked.
    if (!outputs.Check(inputFiles, error)) return fail(error);
    {
        // A stop waits for the temporary files to be made and known, so it finds each of them.
        const StopsHeld held;
        if (!outputs.Open(error)) return fail(error);
        stopping.outputs.store(&outputs);
    }
    bool written = true;
    // Index of the JUnit output, moved past the three sweep files when there is a folder.
    size_t at = 0;
    if (!outDir.empty()) {
        const nlohmann::ordered_json doc = Document(s);
        if (!WritePage(outputs.File(0), doc, error)) {
            outputs.Abandon();
            return fail(error);
        }
        const std::string csv = Csv(s);
        // The write stands on the left of &&, so it is tried even after an earlier one failed; one
        // failure is enough to abandon them all below.
        written = std::fwrite(csv.data(), 1, csv.size(), outputs.File(1)) == csv.size() && written;
        const std::string json = JsonText(doc, 1) + "\n";
        written = std::fwrite(json.data(), 1, json.size(), outputs.File(2)) == json.size() && written;
        at = 3;
    }
    if (!junitPath.empty()) {
        std::vector<JunitSuite> suites;
        for (size_t i = 0; i < s.variants.size(); ++i) suites.push_back(VariantSuite(s, i));
        written = WriteJunit(outputs.File(at), "cabsim sweep " + s.scenario, suites) && written;
    }
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::string& text = pages[p].second;
        written = std::fwrite(text.data(), 1, text.size(), outputs.File(firstPage + p)) == text.size() && written;
    }
    if (!written) {
        outputs.Abandon();
        return fail("cannot write the outputs (is the disk full?)");
    }
    {
        // Every output is renamed into place, or none: a stop waits for the renames, and after
        // them has nothing left to abandon.
        const StopsHeld held;
        // Cleared before the commit, so that a later stop cannot abandon files which already have
        // their final names.
        stopping.outputs.store(nullptr);
        if (!outputs.Commit(error)) return fail(error);
        // Unregistered before the held stops are released: the handler's message that no output
        // was written would no longer be true.
        SettleOnStop(nullptr, nullptr);
    }

    // The summary: what ran, what held, the region, and the worst of the headline metrics with its command.
    size_t ok = 0, broke = 0;
    double simulated = 0.0;
    for (const VariantResult& v : s.variants) {
        // Both are yes-or-no values added as 0 or 1. Only finished runs add simulated time, since
        // the others have no figures.
        ok += v.Ok();
        broke += !v.ran;
        if (v.ran) simulated += v.figures.value("end_time", 0.0);
    }
    std::string axes;
    for (const Axis& a : s.axes) axes += (axes.empty() ? "" : " x ") + a.text;
    std::printf("%s: %zu variants (%s: %s)\n", s.scenario.c_str(), s.variants.size(), s.method.c_str(), axes.c_str());
    if (!merge)
        std::printf("  ran in %.1f s on %d jobs: %.1f runs/s, %.0f simulated s per wall s\n", seconds, jobs,
                    seconds > 0 ? static_cast<double>(s.variants.size()) / seconds : 0.0,
                    seconds > 0 ? simulated / seconds : 0.0);
    std::printf("  %zu hold every expectation, %zu do not%s\n", ok, s.variants.size() - ok,
                broke > 0 ? (", " + std::to_string(broke) + " of them did not finish").c_str() : "");
    std::printf("  %s\n", Region(s).c_str());
    for (size_t m = 0; m < metrics.size(); ++m) {
        if (worst[m] < 0) continue;
        const VariantResult& v = s.variants[static_cast<size_t>(worst[m])];
        const double value = MetricValue(v, metrics[m]);
        if (metrics[m].id != "failed_expectations" && metrics[m].id != "worst_stop_error" &&
            metrics[m].id != "interventions" && metrics[m].id != "max_over_permitted")
            continue;  // the headline metrics here; every metric is in the report and the CSV
        // The number counts from 1, matching the file names and the earlier messages.
        std::printf("  %s: %s%s%s at worst, variant %zu: %s\n", metrics[m].label.c_str(), Show(value).c_str(),
                    metrics[m].unit.empty() ? "" : " ", metrics[m].unit.c_str(), static_cast<size_t>(worst[m]) + 1,
                    v.command.c_str());
    }
    for (const VariantResult& v : s.variants)
        if (!v.ran) std::printf("  did not finish: %s\n    %s\n", v.command.c_str(), v.problem.c_str());
    if (!outDir.empty()) std::printf("  report: %s\n", Utf8Of(PathOf(outDir) / "sweep.html").c_str());
    if (!junitPath.empty()) std::printf("  junit:  %s\n", junitPath.c_str());
    // Decided after everything is written, so a sweep with failing variants still leaves its full
    // report.
    return ok == s.variants.size() ? kExitOk : kExitFailed;
}

}  // namespace cabsim
