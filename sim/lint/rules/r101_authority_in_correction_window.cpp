// R101: an authority end that a correction window moves back.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Reports each beacon whose authority end is moved, whether or not a station is near. The beacon
// goes through route::Interpret, so the rule applies the same correction as the route model and
// has no window limits of its own.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        // The effect is tested first because only an authority end fills in the window; a next
        // section inside the same limits is not reported. A null window means the end stays where
        // the beacon puts it, and the lines below dereference the pointer.
        if (r.effect != route::Effect::AuthorityEnd || r.window == nullptr) continue;
        char msg[320], help[200];
        // For an end at 104400 this prints the window 104275..104525, the fixed location 104205.0
        // m and a shortfall of 195.0 m. The strings from M are temporaries that live until the
        // call returns, so their c_str() pointers must not be kept beyond it.
        std::snprintf(msg, sizeof msg,
                      "the authority end at %s lies in the correction window %.0f..%.0f m, so the protection ends "
                      "the authority at the window's fixed location %s instead, %s short of it",
                      M(r.position).c_str(), r.window->above, r.window->below, M(r.authority).c_str(),
                      M(r.position - r.authority).c_str());
        std::snprintf(help, sizeof help,
                      "put the authority end at %s if that is the point you mean, or outside %.0f..%.0f m",
                      M(r.authority).c_str(), r.window->above, r.window->below);
        // The finding points at the beacon's `to`, the value to change, rather than at where the
        // beacon stands.
        sink.Report(self, b.whereTo, msg, help);
    }
}

}  // namespace

// A const at namespace scope is local to its file unless declared extern, and the rule must be
// visible outside. Check stays in the unnamed namespace, so every rule file can use that name.
extern const Rule kR101{
    "R101", "authority-in-correction-window", Group::Authority, Level::Warn, "2.0",
    "an authority end inside one of the six correction windows is moved to the window's fixed location",
    R"md(### What it does
Finds type-1 beacons, and type-2 beacons with `data` 0 or above 20, whose authority end (the
beacon's position plus its distance, or its `to`) lies strictly inside one of the six
correction windows.

### Why is this bad?
Inside a window the protection does not end the movement authority where the beacon says but
at the window's fixed location, which lies 70 to 320 m before it. The braking curve then aims
at that point: the train is braked down to walking pace there, short of where the builder
meant, and the ATO creeps on to the platform under a permitted speed of 1 km/h without
stopping (45 m in this rule's fixture, 195 m in that of R102). This fixture creeps at 1 to
4 km/h and arrives 84 s later than with its authority ending 20 m past the stop
[lint/R101_authority_in_correction_window: never `station == 2 and time < 358`]
[lint/R101_authority_in_correction_window: `position > 104206 and position < 104249 and permitted <= 1 and speed > 1 and speed < 4`]
[lint/R101_authority_in_correction_window: never `speed == 0 and position > 104206 and position < 104249`]
[lint/R101_authority_in_correction_window: `station == 2 and speed == 0 and position > 104249.5`].

### Example
```toml
[[route.beacon]]
at = 103900.0
type = 2
to = 104400.0      # inside 104275..104525: the authority ends at 104205
data = 104400
```

Use instead: the fixed location itself, or a point outside the window.
```toml
to = 104205.0
```)md",
    Check};

}  // namespace cabsim::lint
