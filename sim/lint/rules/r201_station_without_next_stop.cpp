// R201: a station the ATO is never told to stop at.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Works in two steps: whether a beacon before the stop names this station, and if none does,
// whether one names a stop further on. The second answer decides what the ATO does instead, and so
// which message is given.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // Built once for the scenario and then asked about each station in turn.
    const StopAnnouncements announced(s);
    // Over the beacons (in position order) before each one: the furthest stop any of them names.
    std::vector<double> furthestNamed(s.beacons.size() + 1, -1.0);
    for (size_t i = 0; i < s.beacons.size(); ++i) {
        const Beacon& b = s.beacons[i];
        // Uses the same test as the route model does for a next stop: type 2 with data above the
        // threshold. Lower data are commands such as a next section or an extension, and would be
        // mistaken for positions near zero.
        const bool names = b.type == route::kSection && b.data > route::kStationAbove;
        // A running maximum, with -1 until a stop has been named. Entry i + 1 covers beacons 0 to
        // i, so data 99700, 1 and 102400 give -1, 99700, 99700, 102400.
        furthestNamed[i + 1] = names ? std::max(furthestNamed[i], static_cast<double>(b.data)) : furthestNamed[i];
    }
    const std::vector<const Station*> stops = Stops(s);
    // Counts by index because the second message needs the name of the station before, stops[k -
    // 1].
    for (size_t k = 0; k < stops.size(); ++k) {
        const Station* st = stops[k];
        if (st->stop <= s.startPosition + st->window) continue;  // the train starts here
        bool named = false;
        // Several beacons may name the same stop, so the result is gathered with `or`: one before
        // the stop is enough. A beacon at or past the stop is read too late to make the train stop
        // there and does not count.
        announced.Naming(st->stop, [&](const Beacon& b) { named = named || b.at < st->stop; });
        if (named) continue;
        // The beacons must be in position order for this search. The result is the number of them
        // before the stop, which is also the index into furthestNamed.
        const auto before = static_cast<size_t>(
            std::lower_bound(s.beacons.begin(), s.beacons.end(), st->stop, [](const Beacon& b, double v) { return b.at < v; }) -
            s.beacons.begin());
        char msg[400], help[240];
        // With an unnamed stop at 101000 and 102400 named before it, the ATO has somewhere to go
        // and runs through. If the furthest named is 99700 or nothing at all, it has no stop
        // beyond the station before and the train stays there.
        if (furthestNamed[before] > st->stop) {
            std::snprintf(msg, sizeof msg,
                          "no type-2 beacon before %s names its stop position %s, so the ATO never takes it as a stop: "
                          "a run from the station before goes on to the next stop it was given and passes %s",
                          st->name.c_str(), M(st->stop).c_str(), st->name.c_str());
        } else {
            // Nothing named past the station before: its run has nowhere to go.
            const std::string from = k > 0 ? stops[k - 1]->name : "the start";
            // For the first station on the line there is none before it, so the text says "the
            // start" instead.
            std::snprintf(msg, sizeof msg,
                          "no type-2 beacon before %s names its stop position %s, nor any stop beyond it: the ATO is "
                          "never given a stop past %s, so under the ATO the train does not leave %s",
                          st->name.c_str(), M(st->stop).c_str(), from.c_str(), from.c_str());
        }
        // Beacon data is a whole number, so the stop is rounded to the metre: a stop at 102400.4
        // needs data = 102400.
        std::snprintf(help, sizeof help,
                      "add a type-2 beacon with data = %.0f that the train passes before the doors of the station "
                      "before it close (in that station's platform)",
                      std::round(st->stop));
        // Placed on the station, since the finding is about a beacon that does not exist.
        sink.Report(self, st->where, msg, help);
    }
}

}  // namespace

// The explanation follows the two messages: running through with a later stop named, and standing
// still with none. Each has its own fixture with bracketed conditions that the wording must keep
// matching.
extern const Rule kR201{
    "R201", "station-without-next-stop", Group::Stops, Level::Warn, "2.0",
    "a station without a type-2 beacon naming its stop position is never a stop for the ATO",
    R"md(### What it does
Finds stations (other than the one the train starts at, and stations the train passes) for
which no type-2 beacon with `data` equal to the stop position stands anywhere before the stop.

### Why is this bad?
The ATO learns its next stop only from a type-2 beacon whose `data` (above 20) is the stop
position in whole metres, and takes it over at the next door event. Without such a beacon the
station is never a stop: a run started at the station before drives on to whatever stop it was
given last and runs through this platform
[lint/R201_station_without_next_stop: never `speed == 0 and position > 100900 and position < 101100`]
[lint/R201_station_without_next_stop: `station == 3 and speed == 0`].
With no stop named beyond this station either, the ATO is never given anywhere past the
station before: in this case the run key 0 starts at Mill Lane aims at Mill Lane itself and ends
as it starts, and the train stands there
[lint/cases/R201_nothing_named_beyond: `station == 2 and doors == closed and speed == 0 and panel[33] == 0 and panel[201] == 0 and time > 200`]
[lint/cases/R201_nothing_named_beyond: never `position > 101000.5`].

### Example
```toml
[[route.station]]
name = "Mill Lane"
stop = 102400.0    # no beacon with data = 102400 anywhere
```

Use instead: announce the stop in the platform of the station before.
```toml
[[route.beacon]]
at = 99250.0
type = 2
to = 99700.0
data = 102400
```)md",
    Check};

}  // namespace cabsim::lint
