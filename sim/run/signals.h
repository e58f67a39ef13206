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
    // By position and by time. Inlined into the run loop, as Act is: most gaps give nothing.
    [[gnu::always_inline]] void Route(Gap& g) override {
        if (g.reach >= nextPosition_ || g.time >= nextTime_) GiveReached(g);
    }
    // On a condition, once the stops have brought the cab up to date.
    [[gnu::always_inline]] void Act(Gap& g) override {
        if (watch_.Begin(g.observed)) GiveHeld(g);
    }

private:
    // Out of line, so that what is inlined stays small.
    [[gnu::noinline]] void GiveReached(Gap& g);
    [[gnu::noinline]] void GiveHeld(Gap& g);
    // Each in the order the train meets them.
    std::vector<const SignalChange*> byPosition_, byTime_, onCondition_;
    std::vector<size_t> conditionOpen_;  // the ones not yet given, in order
    ConditionWatch watch_;  // onCondition_[i] is its condition i
    size_t nextByPosition_ = 0, nextByTime_ = 0;
    // The earliest position and time still to give one at (infinite: none).
    double nextPosition_ = 0.0, nextTime_ = 0.0;
    void Plan();
};

}  // namespace cabsim
