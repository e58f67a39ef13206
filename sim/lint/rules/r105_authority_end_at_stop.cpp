// R105: an authority end at the stop, or just short of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Differs from R104 in what it remembers: not the furthest reach but the latest authority end,
// since that is the one in force at the platform. Next sections, extensions and follow stop points
// are left out.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // Over the beacons (in position order) before each one: the last that gives an authority end,
    // and that end (a later authority end replaces an earlier one).
    std::vector<const Beacon*> lastEnd(s.beacons.size() + 1, nullptr);
    // The 0.0 here is only a filler. It means nothing while the matching lastEnd entry is null, so
    // that pointer has to be tested before the distance.
    std::vector<double> endAt(s.beacons.size() + 1, 0.0);
    for (size_t i = 0; i < s.beacons.size(); ++i) {
        const Beacon& b = s.beacons[i];
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        const bool gives = r.effect == route::Effect::AuthorityEnd;
        // Both arrays move in step, so entry i + 1 names the beacon and the end it gives. After
        // ends at 122430 and then 122395 the entry holds 122395, although the earlier one reached
        // further.
        lastEnd[i + 1] = gives ? &b : lastEnd[i];
        // The corrected end is stored. A beacon to 104400 inside a window counts as ending at
        // 104205, so it is not near a stop at 104400 and is left to R101.
        endAt[i + 1] = gives ? r.authority : endAt[i];
    }
    for (const Station* st : Stops(s)) {
        // The train is already at or past these stops when the run begins, so no authority brings
        // it in.
        if (st->stop <= s.startPosition + st->window) continue;
        // The authority end in force as the train comes in: the last one a beacon before the stop gives.
        const auto before = static_cast<size_t>(
            std::lower_bound(s.beacons.begin(), s.beacons.end(), st->stop, [](const Beacon& b, double v) { return b.at < v; }) -
            s.beacons.begin());
        // `before` is the number of beacons ahead of the stop, so this entry covers exactly those.
        // Zero gives the initial null: no beacon before the stop.
        const Beacon* last = lastEnd[before];
        const double end = endAt[before];
        // The null test comes first because the end is a filler without a beacon. The limit itself
        // is excluded: an end exactly 10 m short is not reported here but by R104, which skips
        // only reaches closer than that.
        if (last == nullptr || std::fabs(end - st->stop) >= route::kAuthorityNearStop) continue;
        char msg[480], help[200];
        // Splits at the point the ATO aims for, 0.2 m short of the stop. For a stop at 122400, an
        // end at 122395 is below 122399.8 and the train has to run past it; an end at 122399.9 or
        // 122405 takes the second message. That one prints the distance without its sign, as the
        // end may lie on either side.
        if (end < st->stop - route::kStopShort)
            std::snprintf(msg, sizeof msg,
                          "the authority in force as the train comes into %s ends at %s, %s short of its stop %s: "
                          "the ATO still aims at the stop, so the train runs past its authority end at walking pace "
                          "(about 4 km/h under a permitted speed of 1 km/h; the protection trips only 10 km/h above "
                          "it) and reaches the platform seconds late",
                          st->name.c_str(), M(end).c_str(), M(st->stop - end).c_str(), M(st->stop).c_str());
        else
            std::snprintf(msg, sizeof msg,
                          "the authority in force as the train comes into %s ends at %s, %s from its stop %s: the "
                          "ATO comes in as it would, just under a permitted speed that falls to 4 km/h a metre out "
                          "and 2 km/h at the platform, and the train stands at the end of its authority",
                          st->name.c_str(), M(end).c_str(), M(std::fabs(end - st->stop)).c_str(), M(st->stop).c_str());
        // Thirty metres is well clear of the 10 m limit, so an authority ending there no longer
        // meets this rule for the station.
        std::snprintf(help, sizeof help, "end the authority some 30 m past the stop (to = %s), at the starting signal",
                      M(st->stop + 30.0).c_str());
        // Placed on the `to` of the beacon in force, since that is the value to move; an earlier
        // beacon it replaced would be the wrong one to edit.
        sink.Report(self, last->whereTo, msg, help);
    }
}

}  // namespace

// The explanation covers both messages of Check: first an end short of the stop, then one at the
// stop or up to 10 m past it. Each has its own fixture, so a change to one case should be checked
// against its own bracketed conditions.
extern const Rule kR105{
    "R105", "authority-end-at-stop", Group::Authority, Level::Warn, "2.0",
    "the authority in force at a station ends within 10 m of its stop",
    R"md(### What it does
Finds stations whose authority in force as the train comes in (the last authority end given
by a beacon before the stop) lies less than 10 m from the stop position, on either side.

### Why is this bad?
The protection's stop curve brings the permitted speed down to nothing at the authority end,
but it trips only 10 km/h above what it permits. An authority end a few metres short of the
stop does not stop the ATO, which aims at the stop: the train runs past its authority end at
about 4 km/h under a permitted speed of 1 km/h, with no intervention, and arrives seconds late
(this example's run: 16 s for the last 30 m instead of 10, at the platform 8 s later than with
the authority ending 30 m past the stop)
[lint/R105_authority_end_at_stop: never `station == 2 and time < 167`]
[lint/R105_authority_end_at_stop: `position > 122395 and position < 122396 and speed > 3 and permitted <= 1`]
[lint/R105_authority_end_at_stop: never `mode == 10`]
[lint/R105_authority_end_at_stop: `station == 2 and speed == 0 and position > 122399.5`]. An
authority end at the stop itself, or up to 10 m past it, changes the arrival little: the ATO
comes in as it would (4 km/h a metre out), just under a permitted speed that falls to 4 km/h
there and 2 km/h at the platform, and arrives 1.5 s later than with the authority ending 30 m
past the stop
[lint/cases/R105_authority_end_at_the_stop: `position > 122399 and position < 122399.3 and speed > 3.5 and permitted <= 4`]
[lint/cases/R105_authority_end_at_the_stop: never `station == 2 and time < 160`]
[lint/cases/R105_authority_end_at_the_stop: never `mode == 10`]; but the train then stands at
the end of its authority
[lint/cases/R105_authority_end_at_the_stop: `station == 2 and speed == 0 and permitted <= 2 and time > 200`].

### Example
```toml
[[route.beacon]]
at = 120000.0
type = 2
to = 122395.0      # 5 m short of the stop at 122400
data = 122400
```

Use instead: end the authority at the starting signal, some 30 m past the stop.
```toml
to = 122430.0
```)md",
    Check};

}  // namespace cabsim::lint
