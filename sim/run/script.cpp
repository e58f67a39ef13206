/*
 * Carries out the scripted actions in the gaps between frames, driving the library through the
 * gap's controls. A pass first asks whether anything would trigger or fall due, and only then
 * releases keys, tests the live actions in scenario order and carries out those that are due. It
 * ends by working out afresh the earliest moments that the inlined check in Act compares against,
 * so those bounds must be renewed whenever the pending state changes.
 */
#include "sim/run/script.h"

#include <algorithm>
#include <limits>

#include "sim/run/driver.h"
#include "sim/run/host_clock.h"

namespace cabsim {

ScriptedDriver::ScriptedDriver(const std::vector<Action>& actions, ConditionWatch& conditions)
    : actions_(actions), pending_(actions.size()), watch_(conditions) {
    releases_.reserve(64);
    live_.reserve(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        live_.push_back(i);
        if (actions[i].trigger == Trigger::Condition) pending_[i].watch = watch_.Add(actions[i].when);
    }
    Plan();
}

// Starts from values no gap reaches and lowers them over the held keys and live actions; a fired
// time or position trigger no longer counts, only its pending due moment does.
void ScriptedDriver::Plan() {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    nextMs_ = std::numeric_limits<int64_t>::max();
    nextTime_ = nextReach_ = kNever;
    for (const KeyRelease& r : releases_) nextMs_ = std::min(nextMs_, r.at);
    liveConditions_.clear();
    for (const size_t i : live_) {
        const Action& a = actions_[i];
        const Pending& p = pending_[i];
        if (p.due >= 0) nextMs_ = std::min(nextMs_, p.due);
        // `at` < the earliest so far: an `at` that is not a number never triggers.
        if (a.trigger == Trigger::Time && !p.fired && a.at < nextTime_) nextTime_ = a.at;
        if (a.trigger == Trigger::Position && !p.fired && a.at < nextReach_) nextReach_ = a.at;
        if (a.trigger == Trigger::Condition) liveConditions_.push_back({i, p.watch});
    }
}

bool ScriptedDriver::Quiet(const Gap& g) {
    if (Due(g)) return false;
    for (const auto& [i, w] : liveConditions_) {
        // As it was at the last pass, which left `held` so.
        if (!watch_.Stale(w)) continue;
        Pending& p = pending_[i];
        const bool h = watch_.Holds(w, g.observed);
        // Returns before `held` is updated, so the full pass still sees the condition turn true
        // and triggers on it.
        if (h && !p.held && (!p.fired || actions_[i].repeat)) return false;
        p.held = h;
    }
    return true;
}

// In the order an action lists them.
void ScriptedDriver::CarryOut(const Action& a, Gap& g, std::vector<KeyRelease>& releases) {
    Controls& c = g.controls;
    if (a.reverser) c.Reverser(*a.reverser);
    if (a.power) c.Power(*a.power);
    if (a.brake) c.Brake(*a.brake);
    if (a.keyDown) c.KeyDown(*a.keyDown);
    if (a.keyUp) c.KeyUp(*a.keyUp);
    if (a.key) {
        c.KeyDown(*a.key);
        if (a.hold <= 0.0) {
            c.KeyUp(*a.key);
        } else {
            // Pass goes through the releases before the actions, so a key pressed here stays down
            // at least until the next gap.
            releases.push_back(KeyRelease{*a.key, LaterMs(g.nextMs, a.hold)});
        }
    }
    if (a.door) c.Doors(*a.door);
    if (a.horn) c.Horn(*a.horn);
}

void ScriptedDriver::Pass(Gap& g) {
    if (Quiet(g)) return;
    // The calls this pass makes may change what the conditions read.
    watch_.Forget();
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].at <= g.nextMs) {
            g.controls.KeyUp(releases_[i].key);
            // Order does not matter, so the last entry fills the hole; `i` stays put because that
            // entry is still untested.
            releases_[i] = releases_.back();
            releases_.pop_back();
        } else {
            ++i;
        }
    }
    size_t keep = 0;
    for (const size_t i : live_) {
        const Action& a = actions_[i];
        Pending& p = pending_[i];
        bool trig = false;
        switch (a.trigger) {
            case Trigger::Time: trig = !p.fired && g.time >= a.at; break;
            case Trigger::Position: trig = !p.fired && g.reach >= a.at; break;
            case Trigger::Condition: {
                bool h = watch_.Holds(p.watch, g.observed);
                // Only a change from not holding to holding triggers; a repeating action needs the
                // condition to lapse first.
                trig = h && !p.held && (!p.fired || a.repeat);
                p.held = h;
                break;
            }
        }
        if (trig) {
            p.fired = true;
            if (p.due < 0) {
                p.due = LaterMs(g.nextMs, a.delay);
            } else {
                p.later.push_back(LaterMs(g.nextMs, a.delay));
            }
        }
        // Several triggers can fall due in one gap: with due 1200, later {1500, 1800} and nextMs
        // 1600, the action is carried out twice and due is left at 1800.
        while (p.due >= 0 && p.due <= g.nextMs) {
            if (p.next < p.later.size()) {
                p.due = p.later[p.next++];
            } else {
                p.due = -1;
                p.later.clear();
                p.next = 0;
            }
            CarryOut(a, g, releases_);
        }
        // Carried out, not repeated, nothing pending: it never acts again, nor needs its condition.
        if (!p.fired || a.repeat || p.due >= 0) {
            // Compacts in place: `keep` never passes the entry being read, and the scenario's
            // order survives.
            live_[keep++] = i;
        } else if (a.trigger == Trigger::Condition) {
            watch_.Drop(p.watch);
        }
    }
    live_.resize(keep);
    Plan();
}

}  // namespace cabsim
