// R301: an announced line-speed change whose position lies behind its beacon.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Leaves the decoding of `data` to route::Interpret and compares the position it returns with the
// beacon's own, so the rule does not repeat the number format in code.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        if (b.type != route::kLineSpeed) continue;
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        // Two kinds pass: data that are not an announced change, such as a plain speed, and
        // changes that begin ahead of the beacon. A change exactly at the beacon is reported, with
        // a distance of 0. For a beacon at 100200, data 45100000 reads as 45 km/h from 100000 and
        // is reported as 200 m behind; 45101000 begins at 101000 and passes.
        if (r.effect != route::Effect::LineSpeedChange || r.from > b.at) continue;
        char msg[420], help[200];
        // `b.at - r.from` cannot be negative after the test above, so the text can say "behind".
        // `r.speed` goes in twice, as the announced speed and as the base for the 10 km/h margin.
        std::snprintf(msg, sizeof msg,
                      "data %d announces %d km/h from %s, %s behind the beacon at %s: the train is already past "
                      "that point, so the new line speed applies at once, without the braking curve to it, and a "
                      "train more than 10 km/h above %d km/h there meets an overspeed intervention in that frame",
                      b.data, r.speed, M(r.from).c_str(), M(b.at - r.from).c_str(), M(b.at).c_str(), r.speed);
        // Offers two ways out: a position ahead of the beacon keeps the braking curve, while the
        // bare speed keeps the effect the beacon has now, a new limit at once. For data 45100000
        // the second suggestion is data = 45.
        std::snprintf(help, sizeof help,
                      "data is speed * 1000000 + position: give a position ahead of %s, or data = %d for the speed at once",
                      M(b.at).c_str(), r.speed);
        // Located at the `data` value, since the position to change is a part of that number.
        sink.Report(self, b.whereData, msg, help);
    }
}

}  // namespace

// The fields are filled by position, so their order must follow Rule's declaration; Check comes
// last, after the long text.
extern const Rule kR301{
    "R301", "line-change-behind-beacon", Group::LineSpeed, Level::Warn, "2.0",
    "a type-11 announced change whose position lies behind the beacon takes effect at once",
    R"md(### What it does
Finds type-11 beacons with `data` of 1000 or more (speed × 1000000 + position) whose position
lies behind the beacon.

### Why is this bad?
The protection brakes towards an announced lower line speed along a curve that ends at the
announced position, and switches to the new speed once the train is past it (in `ato_stations`,
60 km/h from 103500 m: 61 to 64 km/h permitted in the last 20 m before it
[ato_stations: `position > 103480 and position < 103495 and permitted > 60 and permitted < 65`],
60 km/h past it [ato_stations: `position > 103500 and position < 103510 and permitted == 60`]). A position behind
the beacon is passed already: the new speed applies in the next frame, without a curve, and a
train at the old line speed finds itself above a lower new one at once: 10 km/h over it, the
protection intervenes. In this rule's fixture the ATO runs at 82 km/h when it reads 45 km/h
from 100000 m at 100200 m, and the intervention comes in that frame; under the ATO the brake
returned is its own 8, panel 211 showing the protection's 9
[lint/R301_line_change_behind_beacon: `mode == 10 and position < 100201 and speed > 81 and brake == 8 and panel[211] == 9`].

### Example
```toml
[[route.beacon]]
at = 100200.0
type = 11
data = 45100000    # 45 km/h from 100000: behind the beacon
```

Use instead:
```toml
data = 45101000    # 45 km/h from 101000
```)md",
    Check};

}  // namespace cabsim::lint
