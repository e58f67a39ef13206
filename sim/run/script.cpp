#include "sim/run/script.h"

#include "sim/run/driver.h"
#include "sim/run/host_clock.h"

namespace cabsim {

ScriptedDriver::ScriptedDriver(const std::vector<Action>& actions) : actions_(actions), pending_(actions.size()) {
    releases_.reserve(64);
    live_.reserve(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) live_.push_back(i);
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
            releases.push_back(KeyRelease{*a.key, LaterMs(g.nextMs, a.hold)});
        }
    }
    if (a.door) c.Doors(*a.door);
    if (a.horn) c.Horn(*a.horn);
}

void ScriptedDriver::Act(Gap& g) {
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].at <= g.nextMs) {
            g.controls.KeyUp(releases_[i].key);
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
                bool h = a.when.Holds(g.observed);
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
        if (!p.fired || a.repeat || p.due >= 0) live_[keep++] = i;
    }
    live_.resize(keep);
}

}  // namespace cabsim
