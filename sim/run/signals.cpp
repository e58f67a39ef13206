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
    for (const SignalChange* c : onCondition_) watch_.Add(c->when);
}

void SignalFeed::Route(Gap& g) {
    while (nextByPosition_ < byPosition_.size() && byPosition_[nextByPosition_]->at <= g.reach)
        g.lib.SetSignal(byPosition_[nextByPosition_++]->aspect);
    while (nextByTime_ < byTime_.size() && byTime_[nextByTime_]->at <= g.time)
        g.lib.SetSignal(byTime_[nextByTime_++]->aspect);
}

void SignalFeed::Act(Gap& g) {
    if (onCondition_.empty()) return;
    watch_.Begin(g.observed);
    for (size_t i = 0; i < onCondition_.size(); ++i) {
        if (!conditionDone_[i] && watch_.Holds(i, g.observed)) {
            conditionDone_[i] = true;
            watch_.Drop(i);
            g.lib.SetSignal(onCondition_[i]->aspect);
            watch_.Forget();  // the library may have written what the next conditions read
        }
    }
}

}  // namespace cabsim
