// The figures of one run that a sweep sets side by side: per station the stop error, arrival and
// dwell, the interventions with their reasons, the largest excess over the permitted speed, the
// vigilance events and each expectation. `cabsim SCENARIO --json FILE` writes them for one run;
// each variant of a sweep is such a run in a child process.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/run/expectations.h"

namespace cabsim {

// `command` reruns this one run alone (a sweep shows it beside the variant).
nlohmann::ordered_json RunFigures(const Scenario& s, const Results& r, const std::vector<Check>& checks,
                          const std::string& command);

// How the vigilance device was met: warnings given, alarms reached, warnings acknowledged.
struct VigilanceTally {
    int warnings = 0, alarms = 0, acknowledged = 0;
};
VigilanceTally CountVigilance(const Results& r);

}  // namespace cabsim
