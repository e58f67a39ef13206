// The host-library contract on the handles: the library must return brake, power and reverser
// within the vehicle's ranges. A value outside is reported with its time and frame, applied as the
// nearest valid value, and fails the run like an expectation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/records.h"
#include "sim/session/host_array.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

class HandleContract {
public:
    explicit HandleContract(const Vehicle& v);
    // Clamps `out` into the ranges; the first violation of each handle is added to `faults`.
    void Apply(HandleOutput& out, double time, int64_t frame, std::vector<std::string>& faults) {
        if (Within(brake_, out.brake) && Within(power_, out.power) && Within(reverser_, out.reverser)) return;
        Correct(out, time, frame, faults);
    }
    // After the run: how many frames each handle was outside, where that was more than one.
    void Finish(std::vector<std::string>& faults) const;

private:
    struct Range {
        Range(const char* n, int32_t lo, int32_t hi)
            : name(n), low(lo), high(hi), span(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo)) {}
        const char* name;
        int32_t low, high;
        uint32_t span;      // high - low (low <= high): low <= v <= high takes one unsigned comparison
        int64_t count = 0;  // frames outside
    };
    static bool Within(const Range& r, int32_t v) {
        return static_cast<uint32_t>(v) - static_cast<uint32_t>(r.low) <= r.span;
    }
    void Correct(HandleOutput& out, double time, int64_t frame, std::vector<std::string>& faults);
    static int32_t Check(Range& r, int32_t v, double time, int64_t frame, std::vector<std::string>& faults);
    Range brake_, power_, reverser_;
};

// The host contract on the arrays: the library writes only entries 0 to 255 of the panel and the
// sound array the host hands it. Both have guard entries on either side, so a write outside
// changes a guard instead of what lies beside the array; its first write outside each array is
// reported with its time and frame and fails the run like an expectation.
class ArrayContract {
public:
    GuardedArray& Panel() { return panel_; }
    GuardedArray& Sound() { return sound_; }
    // After each call that hands the arrays over and left a guard broken (the recorder tests the
    // guards in its pass over the arrays). Called after every such call, to report the other
    // array's first write outside too.
    void Report(double time, int64_t frame, std::vector<std::string>& faults);

private:
    GuardedArray panel_, sound_;
    bool panelReported_ = false, soundReported_ = false;
};

}  // namespace cabsim
