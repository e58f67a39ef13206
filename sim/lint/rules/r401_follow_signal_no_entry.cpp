// R401: a follow beacon whose signal enters no follow mode.
#include <cstdio>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Lets route::Interpret decide whether the signal enters or arms follow mode, so this rule holds
// no list of valid signals in its logic; the list appears in the message texts alone and has to
// agree with Interpret.
void Check(const Scenario& s, const Rule& self, Sink& sink) {
    for (const Beacon& b : s.beacons) {
        // The type is tested first, so other beacons are passed over without being decoded.
        if (b.type != route::kFollow) continue;
        const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
        // FollowPointOnly is the result for a beacon that moves the stop point and the reference
        // but neither enters nor arms follow mode. Signal 5 in the example ends here, while signal
        // 3 enters at 50 km/h and is passed over.
        if (r.effect != route::Effect::FollowPointOnly) continue;
        char msg[320];
        // `data` is named too because it still takes effect: the stop point moves even though the
        // mode does not change.
        std::snprintf(msg, sizeof msg,
                      "signal %d is none of 0, 2, 3, 4: the beacon moves the follow stop point to %d m and the follow "
                      "reference here, but the protection never enters follow mode",
                      b.signal, b.data);
        // Located at the signal, not at `data`, since the signal is the value that keeps follow
        // mode from starting.
        sink.Report(self, b.whereSignal, msg,
                    "signal 2, 3 or 4 enters follow mode at 40, 50 or 60 km/h at once; 0 waits for the signal "
                    "ahead to show 2, 3 or 4");
    }
}

}  // namespace

// The lamp values quoted in the text come from the fixture of another rule, R402, which does enter
// follow mode; a change to that fixture can break the claims made here.
extern const Rule kR401{
    "R401", "follow-signal-no-entry", Group::Follow, Level::Warn, "2.0",
    "a type-12 beacon with a signal other than 0, 2, 3 or 4 never enters follow mode",
    R"md(### What it does
Finds type-12 (follow) beacons whose `signal` is not 0, 2, 3 or 4.

### Why is this bad?
The follow beacon always moves the follow stop point (`data`) and the follow reference (the
beacon's position). Only `signal` 2, 3 or 4 then enters follow mode (40, 50 or 60 km/h: with 3,
the target shown is 50
[lint/R402_follow_stop_behind_beacon: `mode == 8 and panel[12] == 0 and panel[13] == 5 and panel[14] == 0`]), and
`signal` 0 arms it for the signal ahead: follow mode begins when that signal drops to 2, 3 or 4
[scenarios/follow_on_signal: never `mode == 8 and time < 45`]
[scenarios/follow_on_signal: `mode == 8 and panel[110] == 3 and time < 45.05`]. Any other value does nothing more, so the train goes on
under cab signalling as if the beacon were not there: in this rule's fixture (`signal` 5) the
ATO runs on through it at the line speed of 80 km/h
[lint/R401_follow_signal_no_entry: `position > 101500 and mode == 6 and permitted == 80 and speed > 80`]
and the protection never shows follow mode
[lint/R401_follow_signal_no_entry: never `mode == 8`].

### Example
```toml
[[route.beacon]]
at = 108800.0
type = 12
signal = 5
data = 109980
```

Use instead:
```toml
signal = 3         # follow at 50 km/h
```)md",
    Check};

}  // namespace cabsim::lint
