// R204: a next stop that lies behind its beacon.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        if (b.type != route::kSection || b.data <= route::kStationAbove || b.data >= b.at) continue;
        char msg[320];
        std::snprintf(msg, sizeof msg,
                      "this beacon at %s names the stop %d m, %s behind it: the train has passed that stop when "
                      "it reads the beacon, so a run aimed at it ends at the first standstill",
                      M(b.at).c_str(), b.data, M(b.at - b.data).c_str());
        sink.Report(self, b.whereData, msg, "name a stop position ahead of the beacon: the next platform the train comes to");
    }
}

}  // namespace

extern const Rule kR204{
    "R204", "next-stop-behind-beacon", Group::Stops, Level::Warn, "2.0",
    "a type-2 beacon names a stop position the train has already passed",
    R"md(### What it does
Finds type-2 beacons with `data` above 20 whose stop position lies behind the beacon.

### Why is this bad?
The ATO's distance to a stop behind the train is negative: its stopping curve has nothing to
aim at, and the first standstill ends the run. The station the builder meant is never a stop.

### Example
```toml
[[route.beacon]]
at = 102450.0
type = 2
data = 102400      # Mill Lane, already passed
```

Use instead: place the beacon before the stop it names, or name the next one.)md",
    Check};

}  // namespace cabsim::lint
