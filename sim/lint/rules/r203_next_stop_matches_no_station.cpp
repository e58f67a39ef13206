// R203: a next stop where no station is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// The station whose stop lies nearest `at`, the first listed of those as near; `byStop` holds
// every station by stop, then in list order.
const Station* Nearest(const std::vector<const Station*>& byStop, double at) {
    // This is a binary search, so `byStop` has to be sorted by stop. It finds the first station at
    // or above `at`; the nearest is then either that one or one at the closest stop below, and no
    // other needs a look.
    auto it = std::lower_bound(byStop.begin(), byStop.end(), at, [](const Station* st, double v) { return st->stop < v; });
    const Station* best = nullptr;
    auto consider = [&](const Station* st) {
        // The 0.0 only fills in while there is no best yet: the null test in the condition comes
        // first and keeps it from being compared.
        const double d = std::fabs(st->stop - at), bestD = best == nullptr ? 0.0 : std::fabs(best->stop - at);
        // On equal distance the lower address wins, which is the station listed earlier, as the
        // pointers lead into the scenario's own list. For `at` 150 with stops 100 and 200 both are
        // 50 away, and the list order decides.
        if (best == nullptr || d < bestD || (d == bestD && st < best)) best = st;
    };
    if (it != byStop.end()) consider(*it);  // the first listed of those at this stop
    if (it != byStop.begin()) {
        // The nearest stop below: the first listed of the stations there.
        const double below = (*(it - 1))->stop;
        // `it - 1` is the last station at that stop, so a second search goes back to the first.
        // With stops 100, 100, 200 and `at` 150, `it` is the 200 and the search returns the first
        // 100.
        consider(*std::lower_bound(byStop.begin(), it, below, [](const Station* st, double v) { return st->stop < v; }));
    }
    // Null only when `byStop` is empty, which Check rules out before it calls.
    return best;
}

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    if (s.stations.empty()) return;  // a line without platforms: nothing to match
    std::vector<const Station*> byStop;
    for (const Station& st : s.stations) byStop.push_back(&st);
    // Stable, so stations sharing a stop keep their list order, which Nearest relies on.
    std::stable_sort(byStop.begin(), byStop.end(), [](const Station* a, const Station* b) { return a->stop < b->stop; });
    for (const Beacon& b : s.beacons) {
        if (b.type != route::kSection || b.data <= route::kStationAbove) continue;
        const Station* nearest = Nearest(byStop, b.data);
        // `data` is in whole metres while a stop may have a fraction, so less than a metre apart
        // is a match: a stop at 104180.4 accepts both 104180 and 104181.
        if (std::fabs(nearest->stop - b.data) < 1.0) continue;
        char msg[360], help[160];
        std::snprintf(msg, sizeof msg,
                      "this beacon gives the ATO the next stop %d m, where no station lies (nearest: %s at %s, %s "
                      "away): the ATO brakes the train to %d m, where the doors do not open",
                      b.data, nearest->name.c_str(), M(nearest->stop).c_str(),
                      M(std::fabs(nearest->stop - b.data)).c_str(), b.data);
        // `data` takes a whole number, so the stop is rounded for the suggestion. std::round takes
        // a half away from zero (104180.5 gives 104181), where %.0f alone would usually go to the
        // even neighbour.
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
no platform, so the doors never open, or run past the platform it was meant for. In this rule's
fixture the beacon in the approach to Cathedral names 104810 for the stop after it: from
Cathedral the ATO drives on and stops at 104809.9 m, where the doors stay shut
[lint/R203_next_stop_matches_no_station: `speed == 0 and position > 104809.5 and position < 104810 and doors == closed`]
[lint/R203_next_stop_matches_no_station: never `doors == open and position > 104300`].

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
