#include "sim/run/signals.h"

#include <algorithm>

#include "sim/host/plugin.h"

namespace cabsim {

SignalFeed::SignalFeed(const std::vector<SignalChange>& changes, double startPosition) {
    for (const SignalChange& c : changes) {
        if (c.trigger == Trigger::Position && c.at >= startPosition) byPosition_.push_back(&c);
        if (c.trigger == Trigger::Time) byTime_.push_back(&c);
        if (c.trigger == Trigger::Condition) onCondition_.push_back(&c);
    }
    auto byAt = [](const SignalChange* a, const SignalChange* b) { return a->at < b->at; };
    std::stable_sort(byPosition_.begin(), byPosition_.end(), byAt);
    std::stable_sort(byTime_.begin(), byTime_.end(), byAt);
    conditionDone_.assign(onCondition_.size(), false);
}

void SignalFeed::Route(Gap& g) {
    while (nextByPosition_ < byPosition_.size() && byPosition_[nextByPosition_]->at <= g.reach)
        g.lib.SetSignal(byPosition_[nextByPosition_++]->aspect);
    while (nextByTime_ < byTime_.size() && byTime_[nextByTime_]->at <= g.time)
        g.lib.SetSignal(byTime_[nextByTime_++]->aspect);
}

void SignalFeed::Act(Gap& g) {
    for (size_t i = 0; i < onCondition_.size(); ++i) {
        if (!conditionDone_[i] && onCondition_[i]->when.Holds(g.observed)) {
            conditionDone_[i] = true;
            g.lib.SetSignal(onCondition_[i]->aspect);
        }
    }
}

}  // namespace cabsim
