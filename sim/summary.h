// What a person reads after a run: the expectations checked, the summary table and the report.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/run.h"
#include "sim/scenario.h"

namespace cabsim {

struct Check {
    bool ok;
    std::string text;
};

std::vector<Check> CheckExpectations(const Scenario& s, const Results& r);
void PrintSummary(std::FILE* out, const Scenario& s, const Results& r, const std::vector<Check>& checks);
// Writes the self-contained HTML report; false with a reason when the file cannot be written.
bool WriteReport(const std::string& path, const Scenario& s, const Results& r, const std::vector<Check>& checks,
                 std::string& error);

}  // namespace cabsim
