// R602: two beacons of one kind at one spot, the second overriding the first.
#include <cstdio>
#include <map>

#include "sim/lint/lint.h"

namespace cabsim::lint {

namespace {

// Beacons that write the same state: one class per type, type 2 and 11 split by what data does.
int Kind(const Beacon& b) {
    const route::Reading r = route::Interpret(b.type, b.signal, BeaconPosition(b), b.data);
    if (r.effect == route::Effect::Ignored) return -1;
    return b.type * 100 + static_cast<int>(r.effect);
}

void Check(const Scenario& s, const Rule& self, Sink& sink) {
    // The first beacon of each kind at the spot the scan stands at (the beacons are in position order).
    std::map<int, const Beacon*> first;
    for (size_t i = 0; i < s.beacons.size(); ++i) {
        const Beacon& b = s.beacons[i];
        if (i > 0 && s.beacons[i - 1].at != b.at) first.clear();
        const int kind = Kind(b);
        if (kind < 0) continue;
        const auto [it, isFirst] = first.emplace(kind, &b);
        if (!isFirst) {
            const Beacon& a = *it->second;
            char msg[320];
            std::snprintf(msg, sizeof msg,
                          "a second type-%d beacon at %s: the train reads both in the same instant and this one "
                          "overrides what the one on line %d set (data %d), which has no effect",
                          b.type, M(b.at).c_str(), a.where.line, a.data);
            sink.Report(self, b.whereAt, msg, "keep the one you mean, or move one of them along the line");
        }
    }
}

}  // namespace

extern const Rule kR602{
    "R602", "same-type-same-spot", Group::Layout, Level::Warn, "2.0",
    "two beacons of one type at one spot: the second overrides the first",
    R"md(### What it does
Finds two beacons at the same position that write the same state: the same type, and for
types 2 and 11 the same use of `data` (authority end or next stop, next section, extension;
line speed at once or announced change).

### Why is this bad?
Both are read between the same two frames, one after the other, and the second overwrites
what the first set before any frame has acted on it. The first beacon has no effect at all,
which is rarely what two lines in a route list were meant to do: in this rule's fixture the
line speed is 60 km/h from the start
[lint/R602_same_type_same_spot: `speed > 55 and permitted == 60`] and the 80 km/h listed before
it never applies [lint/R602_same_type_same_spot: never `permitted > 60`].

### Example
```toml
[[route.beacon]]
at = 99700.0
type = 11
data = 80
[[route.beacon]]
at = 99700.0
type = 11
data = 60          # 80 never applies
```

Use instead: one beacon, or the second one where the line speed changes.)md",
    Check};

}  // namespace cabsim::lint
