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
    // `o`: the observation every frame's ShownFrame refers to, with the arrays of the first frame.
    ExpectationWatch(const Expectations& e, const Observation& o, Results& res);
    // Inlined into the run loop: most frames decide nothing.
    [[gnu::always_inline]] void Frame(const ShownFrame& f) override {
        if (watch_.Begin()) Decide(f);
    }
    void End(const ShownFrame& f) override;

private:
    // What the cab showed at a moment that decided a condition, kept without allocating: of the
    // panel and the sound, only the entries the condition names.
    struct Moment {
        Observation obs;
        int32_t panel[cabsignal::kChannelCount];
        int32_t sound[cabsignal::kChannelCount];
        Condition::Miss miss{1 << 30, 0.0};
        bool taken = false;
        void Take(const Observation& o, const Condition& c);
        std::string Values(const Condition& c) const;
    };
    // Each condition still undecided that may have been seen or come closer, or held for never.
    [[gnu::noinline]] void Decide(const ShownFrame& f);  // out of line: Frame stays small
    const Expectations& e_;
    Results& res_;
    std::vector<Moment> seenClosest_, neverFirst_;
    // The conditions still undecided: once seen, or once a "never" held, a condition is done.
    std::vector<size_t> seenOpen_, neverOpen_;
    // Seen's condition i is its condition i, asked for its distance; never's follow, asked whether they hold.
    ConditionWatch watch_;
};

struct Check {
    bool ok;
    std::string text;  // what was seen, for people: "station B: stop error +0.12 m (limit 0.50 m)"
    std::string name;  // which expectation, the same in every run: "station B stop error"
};

std::vector<Check> CheckExpectations(const Scenario& s, const Results& r);

}  // namespace cabsim
