// The scenario's expectations, checked against what a run recorded.
#pragma once

#include <string>
#include <vector>

#include "plugin/channels.h"
#include "sim/run/frame.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

// Watches the conditions of expect.seen, expect.never and expect.final along the run: when each
// first held, and what the quantities it names showed at the moment that decided it.
class ExpectationWatch final : public FrameObserver {
public:
    ExpectationWatch(const Expectations& e, Results& res);
    void Frame(const ShownFrame& f) override;
    void End(const ShownFrame& f) override;

private:
    // What the cab showed at a moment that decided a condition, kept without allocating.
    struct Moment {
        Observation obs;
        int32_t panel[cabsignal::kChannelCount];
        int32_t sound[cabsignal::kChannelCount];
        Condition::Miss miss{1 << 30, 0.0};
        bool taken = false;
        void Take(const Observation& o);
        std::string Values(const Condition& c) const;
    };
    const Expectations& e_;
    Results& res_;
    std::vector<Moment> seenClosest_, neverFirst_;
    // The conditions still undecided: once seen, or once a "never" held, a condition is done.
    std::vector<size_t> seenOpen_, neverOpen_;
    ConditionWatch seenWatch_, neverWatch_;  // condition i of seen and never is their condition i
};

struct Check {
    bool ok;
    std::string text;  // what was seen, for people: "station B: stop error +0.12 m (limit 0.50 m)"
    std::string name;  // which expectation, the same in every run: "station B stop error"
};

std::vector<Check> CheckExpectations(const Scenario& s, const Results& r);

}  // namespace cabsim
