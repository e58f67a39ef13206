// R501: beacon values that no part of the library reads.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Runs each beacon through one chain of cases, of which at most one applies, so a beacon gives one
// report at most. The cases only fill in `msg` and `help`; the report itself is made once, at the
// end of the loop.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        char msg[320];
        // The empty string marks "nothing to report" and is tested at the end. The buffer is
        // declared without a value, so without this line that test would read an unset byte for a
        // beacon that matches no case.
        msg[0] = '\0';
        const char* help = "";
        // Interpret tells whether the value has an effect, but that does not settle all cases: a
        // negative line speed and rain out of range are tested on `data` itself.
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        if (b.type == route::kSection && r.effect == route::Effect::Ignored) {
            // Values 3 to 20 and negative ones end up here. The types 2 and 5 have their own cases
            // ahead of the general one, because there the type is known and the value is what goes
            // unread.
            std::snprintf(msg, sizeof msg, "type-2 data %d does nothing: the protection reads 0, 1, 2 and above 20, the ATO above 20", b.data);
            help = "data 0 ends the authority, 1 announces the next section, 2 arms the extension, above 20 names the next stop";
        } else if (b.type == route::kApproach && r.effect == route::Effect::Ignored) {
            // `data` 3, as in the example, matches none of the three values read and is reported
            // here.
            std::snprintf(msg, sizeof msg, "type-5 data %d does nothing: only 0 (approach indication), 1 and 2 (docking lamps) are read", b.data);
            help = "use 0 for the approach lamp, 1 for docking lamp panel 41, 2 for panel 42";
        } else if (b.type == route::kLineSpeed && b.data < 0) {
            // Unlike the other cases, this value is used, not ignored. The last number is the
            // speed at which the protection trips, 10 km/h above the permitted one and not below
            // 0, since a train's speed is not negative: data -5 gives 5, data -30 gives 0.
            std::snprintf(msg, sizeof msg,
                          "type-11 data %d is taken as a line speed of %d km/h: the permitted speed is negative, so "
                          "the ATO holds the train at a stand with brake 7, and driven by hand it meets an "
                          "intervention once it reaches %d km/h",
                          b.data, b.data, b.data + 10 > 0 ? b.data + 10 : 0);
            help = "give the line speed in km/h (0 to 999), or speed * 1000000 + position";
        } else if (b.type == route::kRain && (b.data < 0 || b.data > route::kRainMax)) {
            // Both ends of the range are valid, so 0 and kRainMax pass while -1 and 150 are
            // reported. The upper bound in the text is written out and has to follow kRainMax if
            // that changes.
            std::snprintf(msg, sizeof msg, "type-21 data %d is outside 0 to 100: the windshield ignores it and the rain stays as it was", b.data);
            help = "give the rain intensity from 0 (dry) to 100";
        } else if (r.effect == route::Effect::Ignored && b.type != route::kSection && b.type != route::kApproach) {
            // Reached by beacons Interpret ignores that no case above has claimed, so the message
            // speaks of the type and leaves `data` out.
            std::snprintf(msg, sizeof msg, "beacon type %d is read by no part of the library: the train passes it and nothing happens", b.type);
            // This list is plain text: a type newly read by the library has to be added here as
            // well as in Interpret.
            help = "the types read are 1, 2, 5, 6, 11, 12 and 21 (docs/channels.md)";
        }
        // An unknown type is the type's fault; every other case is the data's.
        const bool unknownType = r.effect == route::Effect::Ignored && b.type != route::kSection && b.type != route::kApproach;
        // An unknown type is marked at the type, the other cases at `data`, so the finding points
        // at the value to edit. A beacon that matched no case still has an empty `msg` and is
        // passed over.
        if (msg[0] != '\0') sink.Report(self, unknownType ? b.whereType : b.whereData, msg, help);
    }
}

}  // namespace

// The rule covers more than its name says: a negative type-11 value is read and applied, yet it is
// reported here along with the ignored ones.
extern const Rule kR501{
    "R501", "data-not-read", Group::Data, Level::Warn, "2.0",
    "a beacon type or data value that no part of the library reads",
    R"md(### What it does
Finds beacons whose type or `data` has no effect: type 2 with `data` 3 to 20 or below 0, type 5
with `data` other than 0, 1 and 2, type 21 outside 0 to 100, types the library does not know;
and type 11 with a negative `data`, which is taken as a negative line speed.

### Why is this bad?
None of these is an error to the library: it ignores the value, and the train passes the beacon
as if it were not there: past a type-2 beacon with `data` 7, rain 150 and a type-9 beacon the
ATO runs on at the line speed
[lint/cases/R501_values_nothing_reads: `position > 101100 and mode == 6 and permitted == 80 and speed > 80`]
to the next station [lint/cases/R501_values_nothing_reads: `station == 2 and speed == 0`], and no
rain falls [lint/cases/R501_values_nothing_reads: never `drops > 0`]. A negative line speed is not ignored but taken as it is: under a
permitted -5 km/h the ATO holds the train at a stand with brake 7
[lint/cases/R501_negative_line_speed_ato: `panel[201] == 1 and brake == 7 and speed == 0 and permitted == -5 and time > 100`]
[lint/cases/R501_negative_line_speed_ato: never `speed > 0`], and a train driven off by hand
is tripped 10 km/h above it, at 5 km/h
[lint/cases/R501_negative_line_speed_by_hand: `mode == 10 and speed >= 5 and speed < 5.2 and brake == 9`]. The
builder meant something, and nothing says so before a run misbehaves. In this rule's fixture
the ATO runs on past a type-5 beacon with `data` 3
[lint/R501_data_not_read: `position > 101000 and mode == 6 and speed > 80`] and neither docking
lamp nor the approach lamp ever lights
[lint/R501_data_not_read: never `panel[41] == 1`] [lint/R501_data_not_read: never `panel[42] == 1`]
[lint/R501_data_not_read: never `panel[45] == 1`].

### Example
```toml
[[route.beacon]]
at = 102250.0
type = 5
data = 3           # no lamp for 3
```

Use instead:
```toml
data = 1           # docking lamp, panel 41
```)md",
    Check};

}  // namespace cabsim::lint
