// The route's signal aspects handed to the library: by position and by time as the train and the
// clock reach them, and on a condition the first time it holds.
#pragma once

#include <vector>

#include "sim/run/frame.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

class SignalFeed final : public FrameObserver {
public:
    SignalFeed(const std::vector<SignalChange>& changes, double startPosition);
    // By position and by time.
    void Route(Gap& g) override;
    // On a condition, once the stops have brought the cab up to date.
    void Act(Gap& g) override;

private:
    // Each in the order the train meets them.
    std::vector<const SignalChange*> byPosition_, byTime_, onCondition_;
    std::vector<size_t> conditionOpen_;  // the ones not yet given, in order
    ConditionWatch watch_;  // onCondition_[i] is its condition i
    size_t nextByPosition_ = 0, nextByTime_ = 0;
};

}  // namespace cabsim
