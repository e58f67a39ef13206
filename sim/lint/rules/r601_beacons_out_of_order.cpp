// R601: beacons listed out of position order.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Walks the listing as neighbouring pairs and reports the later of a pair when it stands nearer
// the start of the line than the earlier one.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // One slot per beacon, so the `order` values must run from 0 to size - 1 without gaps or
    // repeats; a gap would leave a null pointer that the loop below dereferences.
    std::vector<const Beacon*> listed(s.beacons.size());
    for (const Beacon& b : s.beacons) listed[static_cast<size_t>(b.order)] = &b;
    // Starts at the second entry, so an empty or one-beacon list yields no report.
    for (size_t i = 1; i < listed.size(); ++i) {
        const Beacon& prev = *listed[i - 1];
        const Beacon& b = *listed[i];
        // Only direct neighbours from one file are compared, and equal positions pass. Listed at
        // 100, 300, 200 and 250 m, only the third is reported: 250 is held against 200, not
        // against the 300 before it.
        if (b.where.file != prev.where.file || b.at >= prev.at) continue;
        char msg[560], help[200];
        // A next section read early may find no authority to extend and be dropped.
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        // Stays an empty string for other effects, so the %s that ends the message adds nothing
        // there.
        const char* section =
            r.effect == route::Effect::NextSection || r.effect == route::Effect::ExtensionArmed
                ? "; a next section read there may not lie beyond the authority then in force and is dropped, so "
                  "the ATO holds the train at a stand short of that authority end (panel 201 shows 4) and it "
                  "does not run on to the next station"
                : "";
        std::snprintf(msg, sizeof msg,
                      "listed after the beacon at %s (line %d) but stands at %s: the train passes it first, and "
                      "what the list order says about the line is not what the train reads%s",
                      M(prev.at).c_str(), prev.where.line, M(b.at).c_str(), section);
        std::snprintf(help, sizeof help, "check this position for a typo, or list the beacons in the order the train passes them");
        // Placed at the later-listed beacon even when the typo is in the earlier one, for instance
        // a position with one digit too many; the message therefore gives both positions and the
        // earlier one's line.
        sink.Report(self, b.whereAt, msg, help);
    }
}

}  // namespace

// A const at namespace scope is private to its source file by default; `extern` lets other files
// refer to this rule. `Check` has no outside name and is handed over through the last field.
extern const Rule kR601{
    "R601", "beacons-out-of-order", Group::Layout, Level::Warn, "2.0",
    "a beacon listed after one further along the line",
    R"md(### What it does
Finds a beacon whose position is below that of the beacon listed before it, in the same file
or table.

### Why is this bad?
The train reads beacons in the order it passes them, whatever order they are listed in. A
route list is written along the line, so a position that goes backwards is most often a typo
(a digit dropped or swapped) that puts a beacon kilometres from where it belongs. In this rule's
fixture the approach beacon listed last, at 100500 m, lights the approach lamp before the rain
listed before it begins at 101000 m
[lint/R601_beacons_out_of_order: `panel[45] == 1 and drops == 0 and position > 100500 and position < 101000`]
[lint/R601_beacons_out_of_order: `drops > 0 and position > 101000`]. A next section given by
`distance` and moved back so ends short, at or before the authority then in force, and is
dropped: in this case, typed 99900 m for 100900 m, the train leaving Mill Lane is held at a
stand 10 m short of the authority end at 101030 m, panel 201 showing 4, and never reaches
Cathedral
[lint/cases/R601_next_section_dropped: `panel[201] == 4 and speed == 0 and position > 101015 and position < 101030 and time > 200`]
[lint/cases/R601_next_section_dropped: never `station == 3`].

### Example
```toml
[[route.beacon]]
at = 102300.0
type = 2
data = 104180
[[route.beacon]]
at = 10250.0       # meant 102500
type = 21
data = 60
```

Use instead: the position the beacon has along the line, listed in order.)md",
    Check};

}  // namespace cabsim::lint
