// R103: the onward authority placed where a stopped train may never read it.
#include <algorithm>
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// True when the beacon carries authority for the line beyond the stop.
bool Onward(const Beacon& b, double stop) {
    // The beacon is read through the route model, so the authority compared below is the one after
    // any window correction, not the position written in the scenario.
    const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
    // A next section or an extension counts as onward wherever it ends; its section is not
    // compared with the stop.
    if (r.effect == route::Effect::NextSection || r.effect == route::Effect::ExtensionArmed) return true;
    // The metre of margin keeps an authority that ends at the platform itself from counting as
    // onward. For a stop at 102400, an end at 102400.5 is not onward and one at 104205 is.
    return r.effect == route::Effect::AuthorityEnd && r.authority > stop + 1.0;
}

// Goes station by station and searches the stretch around each stop where a train at rest might
// not have passed a beacon. A beacon lying in the stretches of two stations is reported for each.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // The ATO aims 0.2 m short of the stop and may end its run up to 5 m from that point, so a
    // train can rest as much as 5.2 m short. For a stop at 102400 the search therefore begins at
    // 102394.8.
    const double reach = route::kStopShort + route::kStopTolerance;
    for (const Station* st : Stops(s)) {
        // Not those at or behind the start: passed as the train leaves it.
        for (const Beacon& b : BeaconsIn(s, std::max(st->stop - reach, s.startPosition), st->stop + st->window)) {
            if (!Onward(b, st->stop)) continue;
            char msg[520], help[240];
            // The two messages differ in certainty. At or past the stop, a train that rests short
            // never reaches the beacon; before it, the usual stop about 0.1 m short still passes
            // it and only a shorter one misses it. A beacon exactly at the stop takes the first
            // message, with 0.0 m.
            if (b.at >= st->stop)
                std::snprintf(msg, sizeof msg,
                              "this beacon for the onward authority stands %s past the stop position of %s (%s): a "
                              "train that comes to rest short of the stop, as the ATO does, never passes it, and it "
                              "stays at the platform without authority",
                              M(b.at - st->stop).c_str(), st->name.c_str(), M(st->stop).c_str());
            else
                std::snprintf(msg, sizeof msg,
                              "this beacon for the onward authority stands %s before the stop position of %s (%s), "
                              "within the %s short of it where the ATO may come to rest: a train at rest short of "
                              "the beacon never passes it and stays at the platform without authority (the ATO's "
                              "usual stop, about 0.1 m short, passes it)",
                              M(st->stop - b.at).c_str(), st->name.c_str(), M(st->stop).c_str(), M(reach).c_str());
            // The suggested limit is the near edge of the searched stretch, so a beacon moved well
            // before it is out of this rule's range for the station.
            std::snprintf(help, sizeof help,
                          "place it at least %s before the stop (at %s or earlier), for instance as a type-2 "
                          "next-section beacon (data 1) that the protection takes when the signal ahead clears",
                          M(reach).c_str(), M(st->stop - reach).c_str());
            // Placed on the beacon's `at`, because here it is the place of reading that matters
            // and not where the authority ends.
            sink.Report(self, b.whereAt, msg, help);
        }
    }
}

}  // namespace

// The distances in the explanation, such as 5.2 m, are written out by hand while Check works from
// the route constants. If those constants change, this text has to follow.
extern const Rule kR103{
    "R103", "onward-beacon-at-stop", Group::Authority, Level::Warn, "2.0",
    "a beacon for the onward authority at or just past a stop position is never passed by a train stopping short",
    R"md(### What it does
Finds beacons that give authority beyond a station (type 1, type-2 next section or extension,
or a type-2 authority end beyond the stop) placed from 5.2 m before a stop position to the end
of the station's door window past it.

### Why is this bad?
A beacon is read when the front of the train passes it. The ATO aims 0.2 m short of the stop
and ends its run at any standstill within 5 m of that point (this rule's fixture comes to rest
0.12 m short
[lint/R103_onward_beacon_at_stop: `station == 2 and speed == 0 and position > 100999.85 and position < 100999.9`]);
a driver stops a few centimetres short just as easily. A train standing short of the beacon never reads it, so the authority
for the line beyond never arrives: the train stands at the platform until the run ends
[lint/R103_onward_beacon_at_stop: `station == 2 and speed == 0 and time > 399`]
[lint/R103_onward_beacon_at_stop: never `position > 101000.5`].

### Example
```toml
[[route.beacon]]
at = 102400.0      # the stop position of Mill Lane
type = 1
to = 104205.0
```

Use instead: a next-section beacon before the stop, taken when the signal ahead clears.
```toml
[[route.beacon]]
at = 102200.0
type = 2
to = 104205.0
data = 1
```)md",
    Check};

}  // namespace cabsim::lint
