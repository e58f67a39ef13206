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
#include "sim/host/guard.h"
#include "sim/host/library.h"
#include "sim/host/platform.h"
#include "sim/host/plugin.h"

namespace cabsim {

namespace {

// Where the replay stands, for the guard's message should the library fault.
void Where(long line, long frame, const ATS_VEHICLESTATE* s) {
    if (line >= 0) Guard::LogLine(line);
    if (s != nullptr) Guard::Place(frame, s->time, s->location);
}

// On a fault or a stop: the trace's temporary file goes, then the guard's message is completed.
struct EarlyEnd {
    const OutputSet* outputs = nullptr;
};
void OnEarlyEnd(void* context, bool libraryFault) {
    const auto* e = static_cast<const EarlyEnd*>(context);
    if (e->outputs != nullptr) e->outputs->AbandonNow(SIZE_MAX);
    Guard::Say(libraryFault ? "cabsim replay: no trace was written\n" : "cabsim replay: stopped; no trace was written\n");
}

// `log` fed to `library` under the guard, the trace written to `trace`; false with a reason.
bool ReplayCallLog(const std::string& library, const std::string& log, std::FILE* trace, double timeout,
                   EarlyEnd& end, std::string& error) {
    if (const char* what = NotARegularFile(log); *what != '\0') {
        error = "cannot read " + log + ": it is " + what + ", not a call log";
        return false;
    }
    std::FILE* in = OpenFile(log, "rb");
    if (in == nullptr) {
        error = "cannot read " + log;
        return false;
    }
    Guard::Arm(timeout, OnEarlyEnd, &end);
    calllog::Replayer<Plugin> r;
    r.trace = trace;
    r.where = Where;
    bool ok = r.lib.Open(library, error);
    if (ok && !calllog::Replay(in, r, error)) {
        error = log + error;
        ok = false;
    }
    Guard::Disarm();
    std::fclose(in);
    if (ok && std::fflush(trace) != 0) {
        error = "cannot write the trace";
        ok = false;
    }
    return ok;
}

}  // namespace

int ReplayCommand(int argc, char** argv) {
    CLI::App app{"Replays a call log into a build of the library and writes the replay trace (one line a frame: "
                 "the handles returned, then every panel and sound entry that changed)."};
    app.name("cabsim replay");
    app.footer("Exit status: 0 the log replayed, 2 the log or the library cannot be read (or is of another "
               "interface), or the trace not written, 3 the library crashed, hung or ended the process.");
    std::string log, library = DefaultLibrary(), tracePath = "-";
    double callTimeout = 10.0;
    app.add_option("log", log, "call log (cabsim --record, or a drive page's download)")->required();
    app.add_option("-l,--library", library, "plug-in library to feed it to")->capture_default_str();
    app.add_option("-o,--trace", tracePath, "write the trace here (- for standard output)")->capture_default_str();
    app.add_option("--call-timeout", callTimeout, "seconds one call into the library may take (0: no limit)")
        ->capture_default_str()
        ->check(Between(0.0, 86400.0));
    app.allow_windows_style_options(false);
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;

    std::string error;
    EarlyEnd end;
    if (tracePath == "-") {
        // The library's own printing goes to standard error: the trace is the trace alone.
        std::FILE* out = StdoutAside();
        if (out == nullptr) {
            std::fprintf(stderr, "cabsim replay: cannot write the trace to standard output\n");
            return kExitInvalid;
        }
        const bool ok = ReplayCallLog(library, log, out, callTimeout, end, error);
        std::fclose(out);
        if (!ok) {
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
    end.outputs = &outputs;
    if (!ReplayCallLog(library, log, outputs.File(out), callTimeout, end, error)) {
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
