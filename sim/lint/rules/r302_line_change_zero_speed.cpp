// R302: type-11 data from 1000 to 999999, which announce 0 km/h.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Needs no decoding: for any value in the range tested below, the speed part is zero and the
// position part is the value itself.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        // The range is half open, from kLineChangeFrom up to but not including kLineChangeScale.
        // Below it the value is a plain speed; from the scale on, the speed part is at least 1.
        // With a scale of 1000000, 104500 splits into speed 0 and position 104500, while 1000000
        // is already 1 km/h from position 0.
        if (b.type != route::kLineSpeed || b.data < route::kLineChangeFrom || b.data >= route::kLineChangeScale) continue;
        char msg[320], help[200];
        // `data` is passed twice on purpose: once as the value written, once as the position it is
        // read as.
        std::snprintf(msg, sizeof msg,
                      "data %d reads as a change to 0 km/h from %d m (speed * 1000000 + position): the permitted "
                      "speed falls to 0 there, but the protection trips only 10 km/h above it, so nothing stops the "
                      "train: under the ATO it creeps on past that point at walking pace (1 to 2 km/h), with no "
                      "intervention",
                      b.data, b.data);
        // The padding to six digits puts the 80 in the millions: 4500 becomes 80004500, that is 80
        // * 1000000 + 4500. Without it the text would read 804500, which is again below one
        // million and announces 0 km/h. The range test keeps the value to six digits at most, so
        // it always fits.
        std::snprintf(help, sizeof help,
                      "write the speed alone for a line speed at once (up to 999), or speed * 1000000 + position, "
                      "such as 80%06d for 80 km/h from %d m",
                      b.data, b.data);
        sink.Report(self, b.whereData, msg, help);
    }
}

}  // namespace

// The bounds 1000 and 999999 are written out in this text and in the messages, while the test uses
// the route constants; a change to those constants has to be carried over by hand.
extern const Rule kR302{
    "R302", "line-change-zero-speed", Group::LineSpeed, Level::Warn, "2.0",
    "type-11 data from 1000 to 999999 announce a line speed of 0 km/h",
    R"md(### What it does
Finds type-11 beacons with `data` from 1000 to 999999.

### Why is this bad?
From 1000 on, type-11 data are read as speed × 1000000 + position. A value below one million
has speed 0: the protection draws a braking curve to 0 km/h at the position the value names
and permits 0 km/h beyond it. It does not stop the train there: it trips only 10 km/h above
the permitted speed, so a train under the ATO passes the point at about 4 km/h and creeps on
at 1 to 2 km/h for as long as the run goes on, with no intervention (this example's fixture:
95 m in the 224 s after the point)
[lint/R302_line_change_zero_speed: `position > 104500 and position < 104501 and speed > 3 and speed < 5 and permitted == 0`]
[lint/R302_line_change_zero_speed: `position > 104550 and permitted == 0 and speed > 0.5 and speed < 3`]
[lint/R302_line_change_zero_speed: never `mode == 10`]. Usually a speed was meant with too few zeros, or a position
without its speed.

### Example
```toml
data = 104500      # meant: 80 km/h from 104500
```

Use instead:
```toml
data = 80104500
```)md",
    Check};

}  // namespace cabsim::lint
