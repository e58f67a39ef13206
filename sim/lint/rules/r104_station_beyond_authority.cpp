// R104: a station that no authority reaches.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// How far the authority can reach from this beacon: its end, its next section or extension, or
// its follow stop point.
double Reach(const Beacon& b) {
    // Each effect keeps its distance in a different field, so the reading is reduced here to one
    // number that can be compared between beacons.
    const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
    switch (r.effect) {
        // Taking the larger value undoes a window's correction for this rule. An end at 104400
        // moved back to 104205 still reaches 104400, so a station there is left to R101 and R102
        // instead of being reported here a second time.
        case route::Effect::AuthorityEnd: return std::max(r.authority, r.position);
        case route::Effect::NextSection:
        case route::Effect::ExtensionArmed: return r.section;
        case route::Effect::FollowEntry:
        case route::Effect::Headway:
        case route::Effect::FollowPointOnly: return r.followStop;
        // A negative number marks a beacon that gives no reach, such as a line speed or a docking
        // lamp, and the caller tests for it.
        default: return -1.0;
    }
}

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // The furthest reach of the beacons before each one (-1: none gives any).
    std::vector<double> furthest(s.beacons.size() + 1, -1.0);
    // Entry i + 1 covers beacons 0 to i, so each station later needs one lookup instead of a scan.
    // Reaches of 101500, none and 102030 give -1, 101500, 101500, 102030. The maximum is kept
    // because a later, shorter authority does not undo the fact that the stop was once within
    // reach.
    for (size_t i = 0; i < s.beacons.size(); ++i) {
        const double r = Reach(s.beacons[i]);
        furthest[i + 1] = r < 0.0 ? furthest[i] : std::max(furthest[i], r);
    }
    for (const Station* st : Stops(s)) {
        // Skips the station the train starts at, and those behind it: their stops lie no more than
        // a door window past the start, and no authority is needed to get there.
        if (st->stop <= s.startPosition + st->window) continue;
        // The binary search needs the beacons sorted by position. It finds the first beacon at or
        // past the stop, and its index equals the number of beacons before it, which is the index
        // into furthest. A beacon exactly at the stop does not count.
        const auto before = std::lower_bound(s.beacons.begin(), s.beacons.end(), st->stop,
                                             [](const Beacon& b, double v) { return b.at < v; });
        const double reach = furthest[static_cast<size_t>(before - s.beacons.begin())];
        // Chooses between the two messages: an authority that ends too early has a distance to
        // report, while a line with none has not. With a stop at 102000 and a reach of 101500 the
        // shortfall is 500.0 m.
        const bool any = reach >= 0.0;
        // An authority end just short of the stop is R105's: the train creeps past it.
        if (reach > st->stop - route::kAuthorityNearStop) continue;
        char msg[360], help[200];
        if (any)
            std::snprintf(msg, sizeof msg,
                          "no beacon before %s gives an authority that reaches its stop %s: the furthest ends at "
                          "%s, %s short of the platform, and the ATO brakes the train to a stand short of that "
                          "authority end and holds it there (panel 201 shows 4)",
                          st->name.c_str(), M(st->stop).c_str(), M(reach).c_str(), M(st->stop - reach).c_str());
        else
            std::snprintf(msg, sizeof msg,
                          "no beacon before %s gives any movement authority: the train never runs under cab "
                          "signalling to its stop %s",
                          st->name.c_str(), M(st->stop).c_str());
        // The stop is also given as data, so the suggested beacon both extends the authority and
        // names the station to the ATO.
        std::snprintf(help, sizeof help,
                      "end an authority a little past the stop (type 2 with data = %.0f and to = %s, for instance) "
                      "or announce a next section that reaches it",
                      st->stop, M(st->stop + 30.0).c_str());
        // Placed on the station, as no single beacon is to blame when none of them reaches it.
        sink.Report(self, st->where, msg, help);
    }
}

}  // namespace

// R104 and R105 divide the approach between them at 10 m short of the stop; a change to that limit
// affects both rules and both explanations.
extern const Rule kR104{
    "R104", "station-beyond-authority", Group::Authority, Level::Warn, "2.0",
    "a station that no authority end, next section or follow stop point before it reaches",
    R"md(### What it does
Finds stations (other than the one the train starts at) whose stop position lies beyond every
authority end, next section, extension and follow stop point given by the beacons before it.

### Why is this bad?
Under cab signalling the train may go only as far as its movement authority. If nothing before
a station extends the authority to its stop, the ATO brakes the train to a stand short of the
last authority end (about 10 m short in this example's run) and holds it there, panel 201
showing 4 ("held at the authority end")
[lint/R104_station_beyond_authority: `panel[201] == 4 and speed == 0 and position > 101485 and position < 101495`]:
it never reaches the platform [lint/R104_station_beyond_authority: never `position > 101500`]. An authority end less
than 10 m short of the stop is R105's case: there the train creeps on past it. A line that gives
no authority at all leaves the cab in standby (mode 16) and the ATO never ready to start
[lint/cases/R104_no_authority: `mode == 16 and time > 100`]
[lint/cases/R104_no_authority: never `mode == 6`] [lint/cases/R104_no_authority: never `panel[33] == 1`].

### Example
```toml
[[route.beacon]]
at = 99250.0
type = 1
to = 101500.0      # the next station stops at 102000
```

Use instead: an authority end just past the stop, or a next section that reaches it.
```toml
[[route.beacon]]
at = 99250.0
type = 2
to = 102030.0
data = 102000
```)md",
    Check};

}  // namespace cabsim::lint
