// R202: the next stop announced only after the doors of the station before have closed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    const std::vector<const Station*> stops = Stops(s);
    const StopAnnouncements announced(s);
    // Over the beacons (in position order) before each one: the stop the last of them to name one
    // names (-1: none), which is what the ATO takes over at the next door event.
    std::vector<int> lastNamed(s.beacons.size() + 1, -1);
    for (size_t i = 0; i < s.beacons.size(); ++i) {
        const Beacon& b = s.beacons[i];
        lastNamed[i + 1] = b.type == route::kSection && b.data > route::kStationAbove ? b.data : lastNamed[i];
    }
    for (size_t k = 1; k < stops.size(); ++k) {
        const Station& prev = *stops[k - 1];
        const Station& st = *stops[k];
        if (prev.stop < s.startPosition - prev.window) continue;  // the train never serves it
        // Passed in time: before a train that stops short at `prev` comes to rest, or at the start.
        const double latest = prev.stop - route::kStopShort - route::kStopTolerance;
        const Beacon* late = nullptr;
        bool inTime = false;
        announced.Naming(st.stop, [&](const Beacon& b) {
            if (b.at >= st.stop) return;
            if (b.at <= latest || b.at <= s.startPosition)
                inTime = true;
            else if (late == nullptr || &b < late)  // the first in the beacons' order
                late = &b;
        });
        if (inTime || late == nullptr) continue;
        // What the run started at `prev` aims at: the stop named last before the train stands there
        // (at the start, the beacons at the start position are read before the doors first move).
        const double readBy = prev.stop <= s.startPosition + prev.window ? std::max(latest, s.startPosition) : latest;
        const int held = lastNamed[static_cast<size_t>(
            std::upper_bound(s.beacons.begin(), s.beacons.end(), readBy, [](double v, const Beacon& b) { return v < b.at; }) -
            s.beacons.begin())];
        char outcome[200];
        if (static_cast<double>(held) > prev.stop + 1.0)
            std::snprintf(outcome, sizeof outcome, "drives to the stop named before it, %d m, and runs through %s", held,
                          st.name.c_str());
        else
            std::snprintf(outcome, sizeof outcome, "still aims at the stop it held there and does not leave for %s",
                          st.name.c_str());
        char msg[720], help[200];
        if (late->at > prev.stop)
            std::snprintf(msg, sizeof msg,
                          "this beacon names the stop of %s (%s) but stands past the stop of %s (%s), where a train "
                          "stopping there passes it only after its doors have opened, if at all: the ATO takes a "
                          "next stop over only at a door event, so a run started at %s %s",
                          st.name.c_str(), M(st.stop).c_str(), prev.name.c_str(), M(prev.stop).c_str(),
                          prev.name.c_str(), outcome);
        else
            std::snprintf(msg, sizeof msg,
                          "this beacon names the stop of %s (%s) but stands %s before the stop of %s (%s), within "
                          "the %s short of it where the ATO may come to rest: a train at rest short of the beacon "
                          "passes it only after its doors have opened, and the ATO takes a next stop over only at a "
                          "door event, so a run started at %s then %s (the ATO's usual stop, about 0.1 m short, "
                          "passes it in time)",
                          st.name.c_str(), M(st.stop).c_str(), M(prev.stop - late->at).c_str(), prev.name.c_str(),
                          M(prev.stop).c_str(), M(route::kStopShort + route::kStopTolerance).c_str(),
                          prev.name.c_str(), outcome);
        // At the start the train stands at the stop from the first frame: there the beacon
        // belongs at the start position itself, which is read before the doors first move.
        if (prev.stop <= s.startPosition + prev.window)
            std::snprintf(help, sizeof help,
                          "move it to the start position %s, where the train reads it before the second frame, "
                          "before its doors first move",
                          M(s.startPosition).c_str());
        else
            std::snprintf(help, sizeof help,
                          "move it before the stop of %s (at %s or earlier), where the train passes it before the "
                          "doors open",
                          prev.name.c_str(), M(latest).c_str());
        sink.Report(self, late->whereAt, msg, help);
    }
}

}  // namespace

extern const Rule kR202{
    "R202", "next-stop-too-late", Group::Stops, Level::Warn, "2.0",
    "a next-stop beacon passed only after the station before it is not taken over in time",
    R"md(### What it does
Finds a station whose only type-2 beacons naming it stand past the stop position of the
station before it, or less than 5.2 m before it, where a train stopping short never passes them.

### Why is this bad?
The ATO copies the announced next stop into the stop it drives to only when the doors open
or close. A beacon passed after the train has left the station before comes too late: the run
started there still aims at the stop position it held at that platform, ends at once, and the
train does not leave
[lint/R202_next_stop_too_late: `station == 2 and doors == closed and panel[201] == 0`]
[lint/R202_next_stop_too_late: never `position > 101100`]. If a beacon before that platform
named a stop further on, the run drives to that one instead and runs through this station: in
this case, with Docks named before Mill Lane and Cathedral only past it, the train leaves Mill
Lane for Docks and passes Cathedral without stopping
[lint/cases/R202_drives_to_the_stop_named_before: never `speed == 0 and position > 101900 and position < 102100`]
[lint/cases/R202_drives_to_the_stop_named_before: `station == 4 and speed == 0`].

### Example
```toml
[[route.beacon]]
at = 103000.0      # past Mill Lane (102400), announcing Cathedral
type = 2
to = 104205.0
data = 104180
```

Use instead: announce Cathedral in the approach to Mill Lane.
```toml
at = 102300.0
```)md",
    Check};

}  // namespace cabsim::lint
