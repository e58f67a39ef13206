// `cabsim SCENARIO`: runs a scenario through the plug-in library as a host would and shows what
// the cab did. Exit status: 0 every expectation holds, 1 one fails, 2 invalid scenario or I/O error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/cli/commands.h"
#include "sim/cli/lint_options.h"
#include "sim/lint/render.h"
#include "sim/cli/summary.h"
#include "sim/report/report.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

namespace {

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f != nullptr) std::fclose(f);
    }
    bool Open(const std::string& path) {
        f = std::fopen(path.c_str(), "wb");
        return f != nullptr;
    }
    bool Close() {
        bool ok = f == nullptr || std::fclose(f) == 0;
        f = nullptr;
        return ok;
    }
};

}  // namespace

int RunCommand(int argc, char** argv) {
    CLI::App app{"Runs a scenario through the cabsignal plug-in library and reports what the cab showed."};
    std::string scenarioPath, library = CABSIM_DEFAULT_LIBRARY, outDir, csvPath, htmlPath, recordPath;
    bool quiet = false, noProgress = false;
    app.add_option("scenario", scenarioPath, "scenario file (TOML)")->required();
    app.add_option("-l,--library", library, "plug-in library to load")->capture_default_str();
    app.add_option("-o,--out", outDir, "directory for <scenario>.html and <scenario>.csv");
    app.add_option("--csv", csvPath, "write the per-frame trace here");
    app.add_option("--html", htmlPath, "write the HTML report here");
    app.add_option("--record", recordPath, "write every call into the library here (call log)");
    app.add_flag("-q,--quiet", quiet, "print only failed expectations and errors");
    app.add_flag("--no-progress", noProgress, "no progress line, even on a terminal");
    std::vector<std::string> lintDeny, lintAllow;
    app.add_option("--deny", lintDeny, "make route check RULE an error: the run does not start (see cabsim lint)")
        ->type_name("RULE")->allow_extra_args(false);
    app.add_option("--allow", lintAllow, "do not print route check RULE (id, name, group or all)")->type_name("RULE")->allow_extra_args(false);
    CLI11_PARSE(app, argc, argv);

    cabsim::Scenario s;
    try {
        s = cabsim::ReadScenario(scenarioPath);
    } catch (const cabsim::ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return kExitInvalid;
    }

    // The route checks of `cabsim lint`, before anything runs; only denied ones stop the run.
    {
        lint::Settings settings;
        std::string lintError;
        if (!lint::ApplyScenario(s, settings, lintError) || !CollectLintLevels(argc, argv, settings, lintError)) {
            std::fprintf(stderr, "cabsim: %s\n", lintError.c_str());
            return kExitInvalid;
        }
        std::vector<lint::Finding> findings = lint::Check(s, settings);
        bool denied = false;
        for (const lint::Finding& f : findings) denied = denied || f.level == lint::Level::Deny;
        if (quiet) std::erase_if(findings, [](const lint::Finding& f) { return f.level != lint::Level::Deny; });
        lint::PrintFindings(stdout, findings, settings);
        if (!findings.empty() && !quiet) std::printf("\n");
        std::fflush(stdout);
        if (denied) {
            std::fprintf(stderr, "cabsim: %s: route checks failed (%s); the run does not start\n", s.name.c_str(),
                         lint::Tally(findings).c_str());
            return kExitFailed;
        }
    }

    if (!outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "cabsim: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
            return kExitInvalid;
        }
        std::string stem = std::filesystem::path(scenarioPath).stem().string();
        if (csvPath.empty()) csvPath = (std::filesystem::path(outDir) / (stem + ".csv")).string();
        if (htmlPath.empty()) htmlPath = (std::filesystem::path(outDir) / (stem + ".html")).string();
    }

    File csv, record;
    if (!csvPath.empty() && !csv.Open(csvPath)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", csvPath.c_str());
        return kExitInvalid;
    }
    if (!recordPath.empty() && !record.Open(recordPath)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", recordPath.c_str());
        return kExitInvalid;
    }

    cabsim::RunOptions opts;
    opts.library = library;
    opts.csv = csv.f;
    opts.record = record.f;
    opts.progress = !noProgress && isatty(STDERR_FILENO);
    opts.chart = !htmlPath.empty();
    cabsim::Results res;
    std::string error;
    if (!cabsim::Run(s, opts, res, error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return kExitInvalid;
    }
    if (!csv.Close() || !record.Close()) {
        std::fprintf(stderr, "cabsim: cannot finish writing the trace or the call log\n");
        return kExitInvalid;
    }

    std::vector<cabsim::Check> checks = cabsim::CheckExpectations(s, res);
    bool allOk = true;
    for (const cabsim::Check& c : checks) allOk = allOk && c.ok;
    if (!quiet) {
        cabsim::PrintSummary(stdout, s, res, checks);
    } else {
        for (const cabsim::Check& c : checks)
            if (!c.ok) std::printf("%s: FAIL %s\n", s.name.c_str(), c.text.c_str());
    }
    if (!htmlPath.empty()) {
        if (!cabsim::WriteReport(htmlPath, s, res, checks, error)) {
            std::fprintf(stderr, "cabsim: %s\n", error.c_str());
            return kExitInvalid;
        }
        if (!quiet) std::printf("\n  report: %s\n", htmlPath.c_str());
    }
    if (!quiet && !csvPath.empty()) std::printf("  trace:  %s\n", csvPath.c_str());
    if (!quiet && !recordPath.empty()) std::printf("  calls:  %s\n", recordPath.c_str());
    if (!allOk) {
        std::fprintf(stderr, "cabsim: %s: an expectation failed\n", s.name.c_str());
        return kExitFailed;
    }
    return 0;
}

}  // namespace cabsim
