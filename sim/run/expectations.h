// The scenario's expectations, checked against what a run recorded.
#pragma once

#include <string>
#include <vector>

#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

struct Check {
    bool ok;
    std::string text;  // what was seen, for people: "station B: stop error +0.12 m (limit 0.50 m)"
    std::string name;  // which expectation, the same in every run: "station B stop error"
};

std::vector<Check> CheckExpectations(const Scenario& s, const Results& r);

}  // namespace cabsim
