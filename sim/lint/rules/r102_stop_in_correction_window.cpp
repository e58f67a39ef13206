// R102: a stop position inside a correction window.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Looks at the stations alone and never at a beacon, so a badly placed stop is reported even when
// no authority has been written for it yet. Where a beacon does end an authority at such a stop,
// R101 reports that beacon as well.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Station* st : Stops(s)) {
        // The stop position itself is looked up, as if an authority ended exactly there. A null
        // result means no window holds it, so an authority ending at the stop would stay in place.
        const route::FixedWindow* w = route::WindowAt(st->stop);
        if (w == nullptr) continue;
        char msg[440], help[200];
        // For a stop at 104400 in the window 104275..104525 with its fixed location at 104205, the
        // distance is 195.0 m. It is passed twice: once as how far short the authority ends and
        // once as the length of the creep to the platform.
        std::snprintf(msg, sizeof msg,
                      "the stop position of %s, %s, lies in the correction window %.0f..%.0f m: an authority "
                      "ending at or just past it is moved back to %s, %s short, where the permitted speed falls "
                      "to 1 km/h; the protection trips only 10 km/h above that, so the ATO creeps the %s to the "
                      "platform at 1 to 2.5 km/h, minutes late",
                      st->name.c_str(), M(st->stop).c_str(), w->above, w->below, M(w->fixed).c_str(),
                      M(st->stop - w->fixed).c_str(), M(st->stop - w->fixed).c_str());
        // The fixed location is offered as the end of the platform the window serves, which gives
        // the builder a position to move the stop to.
        std::snprintf(help, sizeof help, "move the stop out of %.0f..%.0f m (the window serves a platform ending at %s)",
                      w->above, w->below, M(w->fixed).c_str());
        // The finding is placed on the station, since moving an authority end cannot cure it: any
        // end at or just past this stop would be moved back too.
        sink.Report(self, st->where, msg, help);
    }
}

}  // namespace

// The speeds and times quoted in the explanation are tied to the bracketed conditions beside them,
// each naming a fixture and what must or must never hold in its run. Change a figure and its
// condition together.
extern const Rule kR102{
    "R102", "stop-in-correction-window", Group::Authority, Level::Warn, "2.0",
    "a station's stop position inside a correction window cannot be the end of an authority",
    R"md(### What it does
Finds stations whose stop position lies strictly inside one of the six correction windows.

### Why is this bad?
The authority for a stop ends at or just past the stop position. Inside a window the
protection moves any such authority end back to the window's fixed location, up to 320 m
before the platform, and its stop curve brings the permitted speed down to 1 km/h there. It
does not stop the train: it trips only 10 km/h above what it permits, so the ATO, which aims
at the stop position, is braked to walking pace at the fixed location and creeps the rest of
the way. This rule's fixture passes 104205 m at 4 km/h, creeps the 195 m to the platform at
1.3 to 2.4 km/h under a permitted speed of 1 km/h, with no intervention, and stops there
382 s after passing the fixed location
[lint/R102_stop_in_correction_window: `position > 104210 and position < 104390 and permitted <= 1 and speed > 1 and speed < 2.5`]
[lint/R102_stop_in_correction_window: never `position > 104210 and speed > 2.5`]
[lint/R102_stop_in_correction_window: never `speed == 0 and position > 104206 and position < 104399`]
[lint/R102_stop_in_correction_window: never `mode == 10`]
[lint/R102_stop_in_correction_window: `station == 2 and speed == 0 and position > 104399.5 and time > 650`].

### Example
```toml
[[route.station]]
name = "Cathedral"
stop = 104400.0    # inside 104275..104525
```

Use instead: a stop position outside the window, such as the platform the window serves.
```toml
stop = 104180.0
```)md",
    Check};

}  // namespace cabsim::lint
