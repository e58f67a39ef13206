// Coverage-guided fuzzing of cabsim's scenario reader: each input is a scenario file's text. A
// text the reader accepts is checked by every route rule and then run for at most 2,000 frames
// through the real library with every output formatted, so whatever the reader lets through must
// also be safe to check and to run.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "sim/lint/lint.h"
#include "sim/lint/render.h"
#include "sim/run/expectations.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace {
constexpr int64_t kMaxFrames = 2000;

// The library stays loaded between inputs, so each run opens it again without reloading it.
struct KeepLoaded {
    KeepLoaded() { handle = dlopen(CABSIGNAL_FUZZ_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    void* handle;
};
KeepLoaded keep;
std::FILE* sink = std::fopen("/dev/null", "wb");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cabsim::Scenario s;
    try {
        s = cabsim::ReadScenarioText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml");
    } catch (const cabsim::ScenarioError&) {
        return 0;  // rejected with a message: what the reader is for
    }
    cabsim::lint::Settings settings;
    std::string lintError;
    if (cabsim::lint::ApplyScenario(s, settings, lintError)) {
        cabsim::lint::PrintFindings(sink, cabsim::lint::Check(s, settings), settings);
    }

    cabsim::RunOptions opts;
    opts.library = CABSIGNAL_FUZZ_LIBRARY;
    opts.csv = sink;
    opts.record = sink;
    opts.chart = true;
    opts.maxFrames = kMaxFrames;
    cabsim::Results res;
    std::string error;
    if (!cabsim::Run(s, opts, res, error)) {
        std::fprintf(stderr, "an accepted scenario did not run: %s\n", error.c_str());
        __builtin_trap();
    }
    (void)cabsim::CheckExpectations(s, res);
    return 0;
}
