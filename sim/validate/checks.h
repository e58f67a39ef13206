// The checks of `cabsim validate`: the table and the functions it names.
#pragma once

#include <array>

#include "sim/validate/check.h"

namespace cabsim::validate {

Result RunInterface(const Context&);
Result RunStartUp(const Context&);
Result RunArrayBounds(const Context&);
Result RunStaleArray(const Context&);
Result RunNoAllocation(const Context&);
Result RunHostileValues(const Context&);
Result RunTimeBackwards(const Context&);
Result RunDeterminism(const Context&);
Result RunFrameCost(const Context&);
Result RunHandles(const Context&);

extern const std::array<Check, 10> kChecks;

}  // namespace cabsim::validate
