// R204: a next stop that lies behind its beacon.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Judges each beacon by its own two numbers, without the station list. A stop behind the beacon is
// therefore reported whether or not a station lies there, and the nearest-station rule may report
// the same beacon too.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        // Values up to kStationAbove name no stop and are passed over. A stop exactly at the
        // beacon is accepted, as the test is strict: at 100500 with data 99250 is reported as 1250
        // m behind, data 100500 is not.
        if (b.type != route::kSection || b.data <= route::kStationAbove || b.data >= b.at) continue;
        char msg[400];
        // The strings M returns are temporaries that live until the end of this call, long enough
        // for their c_str() pointers. The difference is positive here because of the test above.
        std::snprintf(msg, sizeof msg,
                      "this beacon at %s names the stop %d m, %s behind it: the train has passed that stop when "
                      "it reads the beacon, and a run aimed at it ends at the first standstill, so one started at "
                      "the next platform ends in the frame it starts and the train does not leave",
                      M(b.at).c_str(), b.data, M(b.at - b.data).c_str());
        sink.Report(self, b.whereData, msg, "name a stop position ahead of the beacon: the next platform the train comes to");
    }
}

}  // namespace

// `extern` is needed: a const at namespace scope is otherwise local to its file, and the rule
// could not be named from another one. Check stays in the unnamed namespace, so each rule can use
// that same name.
extern const Rule kR204{
    "R204", "next-stop-behind-beacon", Group::Stops, Level::Warn, "2.0",
    "a type-2 beacon names a stop position the train has already passed",
    R"md(### What it does
Finds type-2 beacons with `data` above 20 whose stop position lies behind the beacon.

### Why is this bad?
The ATO takes the named stop over at the next platform's door event, and its distance to a
stop behind the train is negative: its stopping curve has nothing to aim at, and the first
standstill ends the run. In this rule's fixture the beacon names Harbour, left behind: at Mill
Lane the start-ready lamp lights once the doors close
[lint/R204_next_stop_behind_beacon: `station == 2 and doors == closed and panel[33] == 1`], and
the run key 0 starts there ends in the same frame: the lamp goes dark, panel 201 stays 0
[lint/R204_next_stop_behind_beacon: `station == 2 and doors == closed and speed == 0 and panel[33] == 0 and panel[201] == 0 and time > 160`]
and the train does not leave
[lint/R204_next_stop_behind_beacon: never `position > 101000`]. The station the builder meant
is never a stop.

### Example
```toml
[[route.beacon]]
at = 100500.0
type = 2
data = 99250       # Harbour, already passed
```

Use instead: place the beacon before the stop it names, or name the next one.)md",
    Check};

}  // namespace cabsim::lint
