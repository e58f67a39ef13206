// The self-contained HTML report of a run.
#pragma once

#include <string>
#include <vector>

#include "sim/run/expectations.h"

namespace cabsim {

// Writes the report; false with a reason when the file cannot be written.
bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error);

}  // namespace cabsim
