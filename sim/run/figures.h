// The run's figures as people read them, worded and rounded once: the terminal summary and the
// HTML report both show these strings, so the two never round one value two ways.
#pragma once

#include <string>

#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

// "ran 420.0 s (25201 frames), 10000.0 m to 14499.9 m"
std::string RunFigures(const Scenario& s, const Results& r);
// "top speed 62.3 km/h at 1234 m; at most +9.4 km/h against the permitted speed shown (60 km/h
// at 2345 m)": the second part only when the train was ever above the permitted speed shown.
std::string SpeedFigures(const Results& r);
// "brake 9" when the library returned the brake the protection commanded; under the ATO, "brake 8
// returned, not the protection's 9 (panel 211): ..." with why.
std::string InterventionBrake(const Intervention& iv);

}  // namespace cabsim
