// `cabsim SCENARIO`: runs a scenario through the plug-in library as a host would and shows what
// the cab did. Exit status: 0 every expectation holds, 1 one fails, 2 invalid scenario or I/O error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/cli/commands.h"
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
    std::string channelsText, changesPath;
    bool quiet = false, noProgress = false;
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
    app.add_flag("-q,--quiet", quiet, "print only failed expectations and errors");
    app.add_flag("--no-progress", noProgress, "no progress line, even on a terminal");
    CLI11_PARSE(app, argc, argv);

    std::vector<int> csvChannels;
    if (!channelsText.empty()) {
        std::string why;
        if (!cabsim::ParseChannelList(channelsText, csvChannels, why)) {
            std::fprintf(stderr, "cabsim: --channels: %s\n", why.c_str());
            return kExitInvalid;
        }
        if (csvPath.empty() && outDir.empty()) {
            std::fprintf(stderr, "cabsim: --channels adds columns to the CSV trace: give --csv FILE or --out DIR too\n");
            return kExitInvalid;
        }
    }

    cabsim::Scenario s;
    try {
        s = cabsim::ReadScenario(scenarioPath);
    } catch (const cabsim::ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return kExitInvalid;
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

    File csv, record, changes;
    if (!csvPath.empty() && !csv.Open(csvPath)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", csvPath.c_str());
        return kExitInvalid;
    }
    if (!recordPath.empty() && !record.Open(recordPath)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", recordPath.c_str());
        return kExitInvalid;
    }
    if (!changesPath.empty() && !changes.Open(changesPath)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", changesPath.c_str());
        return kExitInvalid;
    }

    cabsim::RunOptions opts;
    opts.library = library;
    opts.csv = csv.f;
    opts.record = record.f;
    opts.progress = !noProgress && isatty(STDERR_FILENO);
    opts.chart = !htmlPath.empty();
    opts.csvChannels = csvChannels;
    cabsim::Results res;
    std::string error;
    if (!cabsim::Run(s, opts, res, error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return kExitInvalid;
    }
    if (changes.f != nullptr && !cabsim::WriteChangesCsv(changes.f, res.changes, res.places)) {
        std::fprintf(stderr, "cabsim: cannot write %s\n", changesPath.c_str());
        return kExitInvalid;
    }
    if (!csv.Close() || !record.Close() || !changes.Close()) {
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
    if (!quiet && !changesPath.empty()) std::printf("  changes: %s\n", changesPath.c_str());
    if (!allOk) {
        std::fprintf(stderr, "cabsim: %s: an expectation failed\n", s.name.c_str());
        return kExitFailed;
    }
    return 0;
}

}  // namespace cabsim
