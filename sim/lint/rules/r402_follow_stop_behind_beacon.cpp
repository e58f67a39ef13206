// R402: a follow stop point behind the follow beacon.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Compares the two positions alone and does not look at the signal. A beacon whose signal enters
// no follow mode is therefore checked as well, and can be reported by both follow rules.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        // The stop point has to lie strictly ahead of the reference; an equal position is reported
        // as well, as "at or behind" says. For a beacon at 108800, data 1180 is reported and
        // 109980 passes. The position comes from BeaconPosition, the same value the other rules
        // hand to route::Interpret, and not from `b.at` directly.
        if (b.type != route::kFollow || static_cast<double>(b.data) > BeaconPosition(b)) continue;
        char msg[320];
        // Prints the reference that was compared, so the two numbers in the message are the ones
        // that decided the case.
        std::snprintf(msg, sizeof msg,
                      "the follow stop point %d m (data) lies at or behind the follow reference %s: past the "
                      "follow braking point the curve towards it has no value, so no permitted speed is set "
                      "there and the last one stays in force",
                      b.data, M(BeaconPosition(b)).c_str());
        // The help stresses "absolute" because a distance written as a position, such as 1180 for
        // 1180 m ahead, is small enough to fall behind nearly any beacon on a route numbered like
        // the example's.
        sink.Report(self, b.whereData, msg, "data is the absolute position of the station signal ahead, in whole metres");
    }
}

}  // namespace

// The text's 51 km/h figures belong to this rule's fixture, which the claims in brackets name;
// they are not limits that Check tests.
extern const Rule kR402{
    "R402", "follow-stop-behind-beacon", Group::Follow, Level::Warn, "2.0",
    "a type-12 beacon whose stop point lies behind it supervises nothing",
    R"md(### What it does
Finds type-12 beacons whose `data` (the stop point, an absolute route position) lies at or
behind the beacon's own position.

### Why is this bad?
In follow mode the protection brakes to the follow speed at the braking point, then towards
the stop point. With the stop point behind the train that second curve is the square root of a
negative number: no limit is selected and the permitted speed of the frame before stays, so the
follow supervision the builder meant does not happen. In this rule's fixture, following at
50 km/h, the permitted speed stays at 51 km/h, the last value on the curve down to the follow
speed, and the train runs on at 51 km/h for as far as the run goes, never braked towards a stop
point
[lint/R402_follow_stop_behind_beacon: `mode == 8 and position > 102300 and permitted == 51 and speed > 50`]
[lint/R402_follow_stop_behind_beacon: never `mode == 8 and position > 101300 and permitted < 51`].
A relative distance written where the absolute position belongs is the usual cause.

### Example
```toml
data = 1180        # meant: the signal 1180 m ahead
```

Use instead:
```toml
data = 109980
```)md",
    Check};

}  // namespace cabsim::lint
