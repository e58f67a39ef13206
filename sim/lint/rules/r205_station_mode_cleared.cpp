// R205: a type-1 beacon after the station beacon, which blocks the ATO's start there.
#include <algorithm>
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    const std::vector<const Station*> stops = Stops(s);
    // Over the beacons before each one: the last that sets or clears the station mode (-1: none),
    // and how many station beacons there are.
    const size_t n = s.beacons.size();
    std::vector<long> lastMode(n + 1, -1);
    std::vector<size_t> stationBeacons(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const Beacon& b = s.beacons[i];
        const bool station = b.type == route::kSection && b.data > route::kStationAbove;
        lastMode[i + 1] = b.type == route::kAuthority || station ? static_cast<long>(i) : lastMode[i];
        stationBeacons[i + 1] = stationBeacons[i] + (station ? 1 : 0);
    }
    auto upTo = [&](double at) {
        return static_cast<size_t>(std::upper_bound(s.beacons.begin(), s.beacons.end(), at,
                                                    [](double v, const Beacon& b) { return v < b.at; }) -
                                   s.beacons.begin());
    };
    // The last stop starts no run.
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const Station* st = stops[k];
        // The last beacon that sets or clears the ATO's station mode before the train stands here
        // (at the start, the beacons at the start position are read before the first start).
        const long at = lastMode[upTo(std::max(st->stop - route::kStopShort, s.startPosition))];
        const Beacon* last = at < 0 ? nullptr : &s.beacons[static_cast<size_t>(at)];
        if (last == nullptr || last->type != route::kAuthority) continue;
        // Another station beacon read by then (the last one is type 1, so not one of them).
        const bool announced = stationBeacons[upTo(last->at)] > 0;
        if (!announced) continue;  // no station beacon at all: station-without-next-stop says so
        char msg[360];
        std::snprintf(msg, sizeof msg,
                      "this type-1 beacon is the last one the train reads before it stands at %s, and a type-1 "
                      "beacon takes the ATO out of station mode: the start-ready lamp stays dark there and the "
                      "ATO cannot be started until another station beacon (type 2, data above 20) is read",
                      st->name.c_str());
        sink.Report(self, last->where, msg,
                    "read the type-2 station beacon after it: list it after the type-1 beacon at the same spot, "
                    "or place it between this beacon and the stop");
    }
}

}  // namespace

extern const Rule kR205{
    "R205", "station-mode-cleared", Group::Stops, Level::Warn, "2.0",
    "a type-1 beacon read after the last station beacon blocks the ATO's start at the platform",
    R"md(### What it does
Finds stations (other than the last) where the last beacon the train reads before standing at the platform, of those
that set or clear the ATO's station mode, is a type-1 beacon rather than a type-2 station beacon
(`data` above 20).

### Why is this bad?
The ATO may start only in station mode, which a type-2 station beacon sets and every type-1
beacon clears. With a type-1 beacon read last, the start-ready lamp (panel 33) stays dark at the
platform and key 0 does nothing: the ATO stands there until the driver takes over
[lint/R205_station_mode_cleared: `station == 2 and doors == closed and panel[33] == 0`]
[lint/R205_station_mode_cleared: never `station == 2 and panel[33] == 1`]
[lint/R205_station_mode_cleared: never `position > 101100`]. Beacons at
one spot are read in the order they are listed, so this is often just two lines in the wrong
order.

### Example
```toml
[[route.beacon]]
at = 10000.0
type = 2
to = 12030.0
data = 12000
[[route.beacon]]
at = 10000.0       # read after the station beacon
type = 1
to = 12030.0
```

Use instead: the type-1 beacon first, the station beacon after it.)md",
    Check};

}  // namespace cabsim::lint
