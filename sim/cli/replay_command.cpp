// `cabsim replay LOG`: feeds a call log (from `cabsim --record`, the drive page's download or any
// host that writes the format) to a build of the library and writes the replay trace: after every
// Elapse the handles returned and every panel and sound entry that changed. Two builds, or two
// hosts, that made the same calls write the same trace byte for byte.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/cli/usage.h"
#include "sim/cli/output.h"
#include "sim/host/calllog.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/host/plugin.h"

namespace cabsim {

namespace {

// `log` fed to `library`, the trace written to `trace`; false with a reason.
bool ReplayCallLog(const std::string& library, const std::string& log, std::FILE* trace, std::string& error) {
    std::string bytes, why;
    if (!ReadWholeFile(log, bytes, why)) {
        error = "cannot read " + log + ": " + why;
        return false;
    }
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back('\0');
    calllog::Replayer<Plugin> r;
    if (!r.lib.Open(library, error)) return false;
    r.trace = trace;
    if (!calllog::Replay(text.data(), r, error)) {
        error = log + error;
        return false;
    }
    if (std::fflush(trace) != 0) {
        error = "cannot write the trace";
        return false;
    }
    return true;
}

}  // namespace

int ReplayCommand(int argc, char** argv) {
    CLI::App app{"Replays a call log into a build of the library and writes the replay trace (one line a frame: "
                 "the handles returned, then every panel and sound entry that changed)."};
    app.name("cabsim replay");
    app.footer("Exit status: 0 the log replayed, 2 the log or the library cannot be read, or the trace not written.");
    std::string log, library = DefaultLibrary(), tracePath = "-";
    app.add_option("log", log, "call log (cabsim --record, or a drive page's download)")->required();
    app.add_option("-l,--library", library, "plug-in library to feed it to")->capture_default_str();
    app.add_option("-o,--trace", tracePath, "write the trace here (- for standard output)")->capture_default_str();
    app.allow_windows_style_options(false);
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    std::string error;
    if (tracePath == "-") {
        if (!ReplayCallLog(library, log, stdout, error)) {
            std::fprintf(stderr, "cabsim replay: %s\n", error.c_str());
            return kExitInvalid;
        }
        return kExitOk;
    }
    OutputSet outputs;
    const size_t out = outputs.Add(tracePath, "--trace", 0);
    if (!outputs.Check({{log, "call log"}, {library, "library"}}, error) || !outputs.Open(error)) {
        std::fprintf(stderr, "cabsim replay: %s\n", error.c_str());
        return kExitInvalid;
    }
    if (!ReplayCallLog(library, log, outputs.File(out), error)) {
        std::fprintf(stderr, "cabsim replay: %s\n", error.c_str());
        outputs.Abandon();
        return kExitInvalid;
    }
    if (!outputs.Commit(error)) {
        std::fprintf(stderr, "cabsim replay: %s\n", error.c_str());
        return kExitInvalid;
    }
    return kExitOk;
}

}  // namespace cabsim
