// Runs a scenario in-process through the library this tree built, without the report's chart.
#pragma once

#include <string>

#include "sim/run/run.h"

namespace cabsim {

// False with the reason in `error` when the library cannot be run.
inline bool RunOnBuiltLibrary(const Scenario& s, Results& res, std::string& error) {
    RunOptions opts;
    opts.library = CABSIM_TEST_LIBRARY;
    opts.chart = false;
    return Run(s, opts, res, error);
}

}  // namespace cabsim
