// R603: beacons behind the start position.
#include <cstdio>
#include <string>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Judges each beacon on its own against the start position, so neither the list order nor the
// other beacons matter, and several beacons behind the start give several reports.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        // The test lets equality pass: with a start at 99250 m, a beacon at 99200 m is reported as
        // 50 m behind, while one at 99250 m is skipped because the train still reads it.
        if (b.at >= s.startPosition) continue;
        // What the train misses, in the route model's words; a next stop is the one the ATO
        // needs before it can start at all.
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        // This wording survives only in the last branch below, which puts a lead-in before it; the
        // other two replace it.
        std::string missed = route::Describe(r);
        // Tested before the effect, so a reading that carries a next stop gets the start-ready
        // explanation whatever its effect is.
        if (r.nextStop)
            missed = "the ATO never learns its next stop " + std::to_string(r.stop) +
                     " m, so it is never ready to start (panel 33 stays dark)";
        else if (r.effect == route::Effect::Ignored)
            missed = "nothing is lost, it is read by no part of the library";
        else
            missed = "what it gives never arrives: " + missed;
        // `missed` varies in length with the reading; snprintf cuts a longer text to fit the
        // buffer and still ends it with a null.
        char msg[480], help[240];
        // The distance printed is above zero, since beacons at or past the start were skipped
        // above.
        std::snprintf(msg, sizeof msg,
                      "this beacon at %s lies %s behind the start position %s: the train never reads it, and %s",
                      M(b.at).c_str(), M(s.startPosition - b.at).c_str(), M(s.startPosition).c_str(), missed.c_str());
        // Names the start position itself because that is the smallest move that satisfies the
        // test above: a beacon placed there is no longer reported.
        std::snprintf(help, sizeof help,
                      "move it to the start position %s: a beacon there goes to the library before the second frame "
                      "(0.0 s), whether the train moves or not",
                      M(s.startPosition).c_str());
        sink.Report(self, b.whereAt, msg, help);
    }
}

}  // namespace

extern const Rule kR603{
    "R603", "beacon-behind-start", Group::Layout, Level::Warn, "2.0",
    "a beacon behind the train's start position is never read",
    R"md(### What it does
Finds beacons positioned before `run.start_position`.

### Why is this bad?
cabsim passes a beacon when the front of the train reaches it; one behind the start is never
reached, so its authority, line speed or stop never arrives (this rule's fixture: the rain it
announces never falls [lint/R603_beacon_behind_start: never `drops > 0`]); a next stop for the first station
missing, the ATO is never ready to start: the start-ready lamp stays dark and the train stays at the
start
[lint/cases/R603_next_stop_behind_start: never `panel[33] == 1`]
[lint/cases/R603_next_stop_behind_start: never `position > 99251`]. The other route checks treat such a beacon as absent,
as the train does. A beacon exactly at the start position goes to the library before the second
frame (0.0 s), whether the train moves or not, which is how a line gives its first authority:
the fixture's type-1 beacon there has the standing train in cab signalling in its second frame
[lint/R603_beacon_behind_start: `time < 0.02 and speed == 0 and mode == 6`].

### Example
```toml
[run]
start_position = 99250.0
[[route.beacon]]
at = 99200.0       # behind the train
type = 11
data = 80
```

Use instead:
```toml
at = 99250.0
```)md",
    Check};

}  // namespace cabsim::lint
