// R102: a stop position inside a correction window.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Station* st : Stops(s)) {
        const route::FixedWindow* w = route::WindowAt(st->stop);
        if (w == nullptr) continue;
        char msg[360], help[200];
        std::snprintf(msg, sizeof msg,
                      "the stop position of %s, %s, lies in the correction window %.0f..%.0f m: an authority "
                      "ending at or just past it is moved back to %s, %s short, and the train is braked to a "
                      "stop there instead of at the platform",
                      st->name.c_str(), M(st->stop).c_str(), w->above, w->below, M(w->fixed).c_str(),
                      M(st->stop - w->fixed).c_str());
        std::snprintf(help, sizeof help, "move the stop out of %.0f..%.0f m (the window serves a platform ending at %s)",
                      w->above, w->below, M(w->fixed).c_str());
        sink.Report(self, st->where, msg, help);
    }
}

}  // namespace

extern const Rule kR102{
    "R102", "stop-in-correction-window", Group::Authority, Level::Warn, "2.0",
    "a station's stop position inside a correction window cannot be the end of an authority",
    R"md(### What it does
Finds stations whose stop position lies strictly inside one of the six correction windows.

### Why is this bad?
The authority for a stop ends at or just past the stop position. Inside a window the
protection moves any such authority end back to the window's fixed location, so the
protection brakes the train to a stop up to 320 m before the platform; the ATO, which aims at
the stop position, is held back by the protection and never gets there.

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
