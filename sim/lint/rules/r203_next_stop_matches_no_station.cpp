// R203: a next stop where no station is.
#include <cmath>
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    if (s.stations.empty()) return;  // a line without platforms: nothing to match
    for (const Beacon& b : s.beacons) {
        if (b.type != route::kSection || b.data <= route::kStationAbove) continue;
        const Station* nearest = nullptr;
        for (const Station& st : s.stations)
            if (nearest == nullptr || std::fabs(st.stop - b.data) < std::fabs(nearest->stop - b.data)) nearest = &st;
        if (std::fabs(nearest->stop - b.data) < 1.0) continue;
        char msg[360], help[160];
        std::snprintf(msg, sizeof msg,
                      "this beacon gives the ATO the next stop %d m, where no station lies (nearest: %s at %s, %s "
                      "away): the ATO brakes the train to %d m, where the doors do not open",
                      b.data, nearest->name.c_str(), M(nearest->stop).c_str(),
                      M(std::fabs(nearest->stop - b.data)).c_str(), b.data);
        std::snprintf(help, sizeof help, "set data to the stop position of the station it announces (%.0f for %s?)",
                      std::round(nearest->stop), nearest->name.c_str());
        sink.Report(self, b.whereData, msg, help);
    }
}

}  // namespace

extern const Rule kR203{
    "R203", "next-stop-matches-no-station", Group::Stops, Level::Warn, "2.0",
    "a type-2 beacon announces a stop position where the scenario has no station",
    R"md(### What it does
Finds type-2 beacons with `data` above 20 (a next stop for the ATO) whose value is not the stop
position of any station of the scenario, to the metre.

### Why is this bad?
The ATO drives to the announced position exactly. A typo in `data` makes it stop where there is
no platform, so the doors never open, or run past the platform it was meant for.

### Example
```toml
[[route.beacon]]
at = 102300.0
type = 2
data = 104810      # Cathedral's stop is 104180
```

Use instead:
```toml
data = 104180
```)md",
    Check};

}  // namespace cabsim::lint
