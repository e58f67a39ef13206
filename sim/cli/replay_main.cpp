// cabsim with its replay and report commands alone, for WebAssembly under Node.js: there the
// library is linked into the program. `cabsim replay LOG ...` behaves as everywhere else, and is
// all the comparisons of call logs with the native build need; `cabsim report SCENARIO OUT`
// runs the scenario and writes its HTML report as `cabsim SCENARIO --html OUT` does, so that
// the two builds' reports can be compared byte for byte.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/report/report.h"
#include "sim/run/expectations.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

// The one function here that catches exceptions (the reader's message for a scenario it refuses);
// replaying keeps none of their cost. C linkage, for the build's list of such functions.
extern "C" int report_scenario(const char* scenarioPath, const char* htmlPath) {
    cabsim::Scenario s;
    try {
        s = cabsim::ReadScenario(scenarioPath);
    } catch (const cabsim::ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return cabsim::kExitInvalid;
    }
    cabsim::RunOptions opts;
    opts.library = "linked";
    opts.chart = true;
    cabsim::Results res;
    std::string error;
    if (!cabsim::Run(s, opts, res, error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return cabsim::kExitInvalid;
    }
    const std::vector<cabsim::Check> checks = cabsim::CheckExpectations(s, res);
    if (!cabsim::WriteReport(htmlPath, s, res, checks, error)) {
        std::fprintf(stderr, "cabsim: cannot write %s: %s\n", htmlPath, error.c_str());
        return cabsim::kExitInvalid;
    }
    return cabsim::kExitOk;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "replay") == 0) return cabsim::ReplayCommand(argc - 1, argv + 1);
    if (argc == 4 && std::strcmp(argv[1], "report") == 0) return report_scenario(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: %s replay LOG [-l LIBRARY] [-o TRACE]\n"
                 "       %s report SCENARIO OUT.html\n"
                 "(this build has these two commands only)\n",
                 argv[0], argv[0]);
    return cabsim::kExitInvalid;
}
