/*
 * Sorts the signal changes into three queues and hands each aspect to the library at most once.
 * Plan caches the next position and time due, which Route tests in every gap before calling
 * GiveReached. The queues point into the caller's list, which must outlive the feed.
 */
#include "sim/run/signals.h"

#include <algorithm>
#include <limits>

#include "sim/host/plugin.h"

namespace cabsim {

SignalFeed::SignalFeed(const std::vector<SignalChange>& changes, double startPosition) {
    for (const SignalChange& c : changes) {
        // A change exactly at the start is kept; those behind it are dropped.
        if (c.trigger == Trigger::Position && c.at >= startPosition) byPosition_.push_back(&c);
        if (c.trigger == Trigger::Time) byTime_.push_back(&c);
        if (c.trigger == Trigger::Condition) onCondition_.push_back(&c);
    }
    auto byAt = [](const SignalChange* a, const SignalChange* b) { return a->at < b->at; };
    // Stable: changes at equal positions keep their listed order.
    std::stable_sort(byPosition_.begin(), byPosition_.end(), byAt);
    std::stable_sort(byTime_.begin(), byTime_.end(), byAt);
    for (const SignalChange* c : onCondition_) conditionOpen_.push_back(watch_.Add(c->when));
    Plan();
}

void SignalFeed::GiveReached(Gap& g) {
    // With changes at 100, 120 and 150, a reach of 120 gives two and leaves 150 next.
    while (nextByPosition_ < byPosition_.size() && byPosition_[nextByPosition_]->at <= g.reach)
        g.lib.SetSignal(byPosition_[nextByPosition_++]->aspect);
    while (nextByTime_ < byTime_.size() && byTime_[nextByTime_]->at <= g.time)
        g.lib.SetSignal(byTime_[nextByTime_++]->aspect);
    Plan();
}

void SignalFeed::Plan() {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    nextPosition_ = nextByPosition_ < byPosition_.size() ? byPosition_[nextByPosition_]->at : kNever;
    nextTime_ = nextByTime_ < byTime_.size() ? byTime_[nextByTime_]->at : kNever;
}

// Compacts the open list in place: if only 1 of 0, 1, 2 holds, 0 and 2 remain.
void SignalFeed::GiveHeld(Gap& g) {
    size_t keep = 0;
    for (const size_t i : conditionOpen_) {
        if (!watch_.Holds(i, g.observed)) {
            conditionOpen_[keep++] = i;
            continue;
        }
        watch_.Drop(i);
        g.lib.SetSignal(onCondition_[i]->aspect);
        // The library may write the panel the next conditions read.
        watch_.Forget();
    }
    conditionOpen_.erase(conditionOpen_.begin() + static_cast<std::ptrdiff_t>(keep), conditionOpen_.end());
}

}  // namespace cabsim
