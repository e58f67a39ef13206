// What the protection did to the train along the run: each brake intervention with why it came
// and when it was released, each step of the vigilance cycle, the top speed and the largest
// excess over the permitted speed shown.
#pragma once

#include <limits>
#include <string>

#include "plugin/channels.h"
#include "sim/run/frame.h"
#include "sim/run/run.h"
#include "sim/run/shown.h"

namespace cabsim {

class InterventionLog final : public FrameObserver {
public:
    // Fills the interventions, the vigilance events and the speed figures of `res`.
    explicit InterventionLog(Results& res) : res_(res) {}
    [[gnu::always_inline]] void Frame(const ShownFrame& f) override {
        const float v = f.state.speed;
        if (v > res_.topSpeed) {
            res_.topSpeed = v;
            res_.topSpeedAt = f.state.location;
        }
        // No permitted speed shown (NaN) compares false.
        if (v - f.permitted > res_.maxOver) {
            res_.maxOver = v - f.permitted;
            res_.maxOverAt = f.state.location;
            res_.maxOverPermitted = f.permitted;
        }
        // An intervention begins or ends only where the mode changes.
        if (f.mode != prevMode_) ModeChanged(f);
        if (const int dvs = f.panel[cabsignal::kPanelDvsStage]; dvs != prevDvs_) DvsChanged(f, dvs);
        // Read only where an intervention begins, after a frame that showed none holding the train.
        prevPermitted_ = f.permitted;
    }

private:
    void ModeChanged(const ShownFrame& f);
    void DvsChanged(const ShownFrame& f, int dvs);
    void Began(const ShownFrame& f);
    // Why, in the words the summary and the report show; the permitted speed is the one shown
    // before the intervention, which shows none.
    static std::string Why(const ShownFrame& f, int modeBefore, double permittedBefore);

    Results& res_;
    int prevMode_ = -1;
    double prevPermitted_ = std::numeric_limits<double>::quiet_NaN();  // shown the frame before
    int prevDvs_ = 0;
};

}  // namespace cabsim
