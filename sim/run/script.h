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
    explicit ScriptedDriver(const std::vector<Action>& actions);
    void Act(Gap& g) override;

private:
    struct Pending {
        bool fired = false;
        bool held = false;           // the condition held at the last check
        int64_t due = -1;            // ms when the next triggered action is carried out, -1 none pending
        std::vector<int64_t> later;  // further triggers while one is pending, ascending
        size_t next = 0;             // the first of `later` still pending
    };
    struct KeyRelease {
        int key;
        int64_t at;
    };
    static void CarryOut(const Action& a, Gap& g, std::vector<KeyRelease>& releases);

    const std::vector<Action>& actions_;
    std::vector<Pending> pending_;
    std::vector<size_t> live_;  // the actions that may still be carried out, in the scenario's order
    std::vector<KeyRelease> releases_;  // keys still held down, in no order
};

}  // namespace cabsim
