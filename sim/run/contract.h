// The host-library contract on the handles: the library must return brake, power and reverser
// within the vehicle's ranges. A value outside is reported with its time and frame, applied as the
// nearest valid value, and fails the run like an expectation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
        if (Within(out)) return;
        Correct(out, time, frame, faults);
    }
    // After the run: how many frames each handle was outside, where that was more than one.
    void Finish(std::vector<std::string>& faults) const;

private:
    struct Range {
        const char* name;
        int32_t low, high;
        int64_t count = 0;  // frames outside
    };
    // The output's fields side by side, as HandleOutput holds them: all three ranges in one test.
    using Fields = int32_t __attribute__((vector_size(sizeof(HandleOutput))));
    static_assert(sizeof(HandleOutput) == 4 * sizeof(int32_t) && offsetof(HandleOutput, brake) == 0 &&
                  offsetof(HandleOutput, power) == 4 && offsetof(HandleOutput, reverser) == 8);
    bool Within(const HandleOutput& out) const {
        Fields v, low, high;
        std::memcpy(&v, &out, sizeof v);
        std::memcpy(&low, low_, sizeof low);
        std::memcpy(&high, high_, sizeof high);
        const Fields outside = (v < low) | (v > high);
        uint64_t w[2];
        std::memcpy(w, &outside, sizeof w);
        return (w[0] | w[1]) == 0;
    }
    void Correct(HandleOutput& out, double time, int64_t frame, std::vector<std::string>& faults);
    static int32_t Check(Range& r, int32_t v, double time, int64_t frame, std::vector<std::string>& faults);
    Range brake_, power_, reverser_;
    // Each field's range in the order of HandleOutput; the constant speed's is every value.
    int32_t low_[4], high_[4];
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
