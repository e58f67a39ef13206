// The scenario's expectations, checked against what a run recorded.
#pragma once

#include <string>
#include <vector>

#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

struct Check {
    bool ok;
    std::string text;
};

std::vector<Check> CheckExpectations(const Scenario& s, const Results& r);

}  // namespace cabsim
