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

// The host clock of frame n (from 0) of a run that starts at `startMs` and steps `step` s, and
// its ms since the start.
struct FrameClock {
    int64_t startMs;
    double step;
    // Rounded to the nearest ms; what is rounded is never negative, so truncating it floors it.
    int64_t Offset(int64_t n) const { return static_cast<int64_t>(static_cast<double>(n) * step * 1000.0 + 0.5); }
    int64_t At(int64_t n) const { return startMs + Offset(n); }
    // The first frame, at most `last`, whose clock reaches `endMs`; `last` if none before it does.
    // At() never decreases with n (each rounding is monotone), so the frames before it all fall
    // short and a run can stop there by its number alone.
    int64_t FirstReaching(int64_t endMs, int64_t last) const {
        if (last <= 0 || At(0) >= endMs) return 0;
        // At(lo) < endMs throughout; hi doubles until it reaches the end, so At never sees a
        // frame much past it.
        int64_t lo = 0, hi = 1;
        while (hi < last && At(hi) < endMs) {
            lo = hi;
            hi = hi > last / 2 ? last : 2 * hi;
        }
        if (At(hi) < endMs) return last;
        while (hi - lo > 1) {
            const int64_t mid = lo + (hi - lo) / 2;
            (At(mid) < endMs ? lo : hi) = mid;
        }
        return hi;
    }
};

}  // namespace cabsim
