// R701: a station next to a door-indication location that misses it.
#include <cmath>
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

constexpr double kNear = 25.0;  // m: a stop this close to an indication location was meant for it

// Pairs each stop with each indication location and reports one of two cases: the stop itself lies
// outside the stretch, or it lies inside but the door window reaches beyond it.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Station* st : Stops(s)) {
        for (const route::DoorWindow& w : route::kDoorIndication) {
            // `above` is the lower bound and `below` the upper one, named for the side the train
            // must be on. For 99249 and 99251 m the centre is 99250 m, and `w.below - centre`,
            // used further down, is the half-width of 1 m.
            const double centre = (w.above + w.below) / 2.0;
            // A stop exactly 25 m away is still examined; one farther off is taken to have nothing
            // to do with the indication.
            if (std::fabs(st->stop - centre) > kNear) continue;
            char msg[400], help[200];
            // A null result means that the stop lies in no stretch. A stop at 99255 m is 5 m from
            // the centre, so it passes the distance test and lands here.
            if (route::DoorIndicationAt(st->stop) == nullptr) {
                std::snprintf(msg, sizeof msg,
                              "%s stops at %s, %s from the door-indication location %s: panel 22 shows the doors "
                              "(%d open, %d closed) only while the train is strictly between %.1f and %.1f m, so "
                              "at this stop it shows nothing",
                              st->name.c_str(), M(st->stop).c_str(), M(std::fabs(st->stop - centre)).c_str(),
                              M(centre).c_str(), route::kDoorsOpenShown, route::kDoorsClosedShown, w.above, w.below);
                std::snprintf(help, sizeof help, "stop at %s if the cab should show the doors here", M(centre).c_str());
                sink.Report(self, st->where, msg, help);
            } else if (st->window > w.below - centre && st->stop > s.startPosition + st->window) {
                // Here the stop shows the indication but the window allows too much: with a window
                // of 5 m and a half-width of 1 m, a train at rest 2.75 m short may open its doors
                // where the panel shows nothing. Stations no farther than their own window past
                // the start position are left out: with a start at 99250 m and a window of 5 m, a
                // stop must lie beyond 99255 m to be reported.
                std::snprintf(msg, sizeof msg,
                              "the doors of %s open anywhere within %s of the stop, but panel 22 shows them only "
                              "within %s of %s: a train that stops a little off shows nothing",
                              st->name.c_str(), M(st->window).c_str(), M(w.below - centre).c_str(), M(centre).c_str());
                // The suggested window equals the half-width, and the condition asks for a
                // strictly larger one, so following the advice silences the rule. One decimal is
                // enough for half-widths of 1.0 and 0.5 m.
                std::snprintf(help, sizeof help, "set window = %.1f for this station if the door indication must show", w.below - centre);
                sink.Report(self, st->where, msg, help);
            }
        }
    }
}

}  // namespace

extern const Rule kR701{
    "R701", "door-indication-missed", Group::Doors, Level::Warn, "2.0",
    "a station beside one of the two door-indication locations where panel 22 shows nothing",
    R"md(### What it does
Finds stations stopping within 25 m of one of the two fixed door-indication locations
(99250 m and 234850 m) but outside the narrow stretch where the indication applies, and
stations there whose door window (other than at the start) is wider than that stretch.

### Why is this bad?
Panel 22 shows 8 while the doors are open and 10 while they are closed only strictly within
1 m of 99250 m and 0.5 m of 234850 m; everywhere else it shows 0 (or the route direction
under cab signalling). A stop a few metres off, or a train allowed to stop off by the door
window, never shows the door indication the builder put the station there for. In this rule's
fixture the ATO stops at Harbour 5 m past 99250 m: panel 22 shows 0 while the doors are open
[lint/R701_door_indication_missed: `station == 2 and doors == open and panel[22] == 0`]
[lint/R701_door_indication_missed: never `panel[22] == 8`], and 10 only for the moment the
train runs through 99249..99251 m on its way in
[lint/R701_door_indication_missed: `panel[22] == 10 and speed > 3`]
[lint/R701_door_indication_missed: never `panel[22] == 10 and speed == 0`]. A station at the
location itself with the usual door window of 5 m lets a driver stop off: at rest 2.75 m short,
the doors open and panel 22 stays 0
[lint/cases/R701_door_window_too_wide: `station == 1 and doors == open and speed == 0 and panel[22] == 0`]
[lint/cases/R701_door_window_too_wide: never `panel[22] == 8`].

### Example
```toml
[[route.station]]
name = "Harbour"
stop = 99255.0
```

Use instead:
```toml
stop = 99250.0
```)md",
    Check};

}  // namespace cabsim::lint
