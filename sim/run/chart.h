// The points the HTML report draws its charts from: one per metre, at every start and stop, and
// each second while the speed changes without the train moving a metre; the last at the run's end.
#pragma once

#include <vector>

#include "sim/run/frame.h"
#include "sim/run/run.h"

namespace cabsim {

class ChartSampler final : public FrameObserver {
public:
    // Room for a run of `seconds` up front; a longer run grows the vector as it goes.
    ChartSampler(std::vector<ChartPoint>& points, double seconds);
    void Frame(const ShownFrame& f) override;
    void End(const ShownFrame& f) override;

private:
    std::vector<ChartPoint>& points_;
    double lastPosition_;
    float lastSpeed_ = -1.0f;
    double lastTime_ = -1e9;
};

}  // namespace cabsim
