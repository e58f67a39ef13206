// The run as a person reads it in the terminal: stations, interventions, expectations.
#pragma once

#include <cstdio>
#include <vector>

#include "sim/run/expectations.h"

namespace cabsim {

void PrintSummary(std::FILE* out, const Scenario& s, const Results& r, const std::vector<Check>& checks);

}  // namespace cabsim
