// The scenario's driver: each action carried out when its time, position or condition comes
// (after its delay), and the keys it holds released when their time is up.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/run/frame.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

class ScriptedDriver final : public FrameObserver {
public:
    // The conditions go into `conditions`, a watch the run shares with the signals and begins
    // once per gap, before Act.
    ScriptedDriver(const std::vector<Action>& actions, ConditionWatch& conditions);
    // Inlined into the run loop: most gaps carry nothing out, and no condition may have changed.
    [[gnu::always_inline]] void Act(Gap& g) override {
        if (watch_.AnyStale() || Due(g)) Pass(g);
    }

private:
    struct Pending {
        bool fired = false;
        bool held = false;           // the condition held at the last check
        int64_t due = -1;            // ms when the next triggered action is carried out, -1 none pending
        std::vector<int64_t> later;  // further triggers while one is pending, ascending
        size_t next = 0;             // the first of `later` still pending
        size_t watch = 0;            // a condition's number in watch_
    };
    struct KeyRelease {
        int key;
        int64_t at;
    };
    static void CarryOut(const Action& a, Gap& g, std::vector<KeyRelease>& releases);
    // A key release or an action is due by the next frame, or a time or position triggers one.
    bool Due(const Gap& g) const { return nextMs_ <= g.nextMs || g.time >= nextTime_ || g.reach >= nextReach_; }
    // What Act does unless nothing is due and no condition is stale.
    [[gnu::noinline]] void Pass(Gap& g);  // out of line: Act stays small
    // Most gaps carry nothing out: when no key is to be released, no action is due and no time,
    // position or condition triggers one, this brings the conditions' `held` up to date as the
    // full pass would and returns true. Otherwise it returns false having acted on nothing, and
    // the full pass (which reaches the same verdicts up to the first action it carries out) runs.
    bool Quiet(const Gap& g);
    // After a full pass: the earliest moments anything is due, and the conditions still watched.
    void Plan();

    const std::vector<Action>& actions_;
    std::vector<Pending> pending_;
    std::vector<size_t> live_;  // the actions that may still be carried out, in the scenario's order
    std::vector<KeyRelease> releases_;  // keys still held down, in no order
    ConditionWatch& watch_;
    struct LiveCondition {
        size_t action, watch;
    };
    std::vector<LiveCondition> liveConditions_;  // the live actions on a condition, in the scenario's order
    int64_t nextMs_ = 0;  // ms: the earliest key release or action due
    double nextTime_ = 0.0, nextReach_ = 0.0;  // s, m: the earliest untriggered time and position
};

}  // namespace cabsim
