// R603: beacons behind the start position.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        if (b.at >= s.startPosition) continue;
        char msg[240], help[160];
        std::snprintf(msg, sizeof msg, "this beacon at %s lies %s behind the start position %s: the train never passes it",
                      M(b.at).c_str(), M(s.startPosition - b.at).c_str(), M(s.startPosition).c_str());
        std::snprintf(help, sizeof help, "move it to %s or beyond (a beacon at the start position is read as the train leaves)",
                      M(s.startPosition).c_str());
        sink.Report(self, b.where, msg, help);
    }
}

}  // namespace

extern const Rule kR603{
    "R603", "beacon-behind-start", Group::Layout, Level::Warn, "2.1",
    "a beacon behind the train's start position is never read",
    R"md(### What it does
Finds beacons positioned before `run.start_position`.

### Why is this bad?
cabsim passes a beacon when the front of the train reaches it; one behind the start is never
reached, so its authority, line speed or stop never arrives. A beacon exactly at the start
position is read when the train first moves, which is how a line gives its first authority.

### Example
```toml
[run]
start_position = 99250.0
[[route.beacon]]
at = 99200.0       # behind the train
type = 11
data = 80
```

Use instead:
```toml
at = 99250.0
```)md",
    Check};

}  // namespace cabsim::lint
