// What the protection did to the train along the run: each brake intervention with why it came
// and when it was released, each step of the vigilance cycle, the top speed and the largest
// excess over the permitted speed shown.
#pragma once

#include <limits>
#include <string>

#include "sim/run/frame.h"
#include "sim/run/run.h"

namespace cabsim {

class InterventionLog final : public FrameObserver {
public:
    // Fills the interventions, the vigilance events and the speed figures of `res`.
    explicit InterventionLog(Results& res) : res_(res) {}
    void Frame(const ShownFrame& f) override;

private:
    void Began(const ShownFrame& f);
    // Why, in the words the summary and the report show; the permitted speed is the one shown
    // before the intervention, which shows none.
    static std::string Why(const ShownFrame& f, int modeBefore, double permittedBefore);

    Results& res_;
    int prevMode_ = -1;
    double prevPermitted_ = std::numeric_limits<double>::quiet_NaN();
    int prevDvs_ = 0;
};

}  // namespace cabsim
