// The host's clock in ms, as the run loop keeps it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sim/scenario/ranges.h"

namespace cabsim {

// `ms` plus `seconds`: the scenario bounds both, so this stays far inside int64.
inline int64_t LaterMs(int64_t ms, double seconds) {
    const double add = std::clamp(seconds, 0.0, kMaxScenarioSeconds) * 1000.0;
    return ms + static_cast<int64_t>(std::llround(add));
}

}  // namespace cabsim
