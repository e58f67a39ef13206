/*
 * Judges a run against the scenario's expectations in two stages. While the run goes on,
 * ExpectationWatch tests the still open "seen" and "never" conditions after a frame and notes when
 * each was first met; its End adds the final conditions and the texts of the kept moments.
 * CheckExpectations then turns the finished Results into one message per check, so it needs End to
 * have filled the per-condition lists it indexes.
 */
#include "sim/run/expectations.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {
std::string Fmt(const char* f, double a) {
    char b[128];
    std::snprintf(b, sizeof b, f, a);
    return b;
}
}  // namespace

// Keeps a moment beyond its frame: the entries the condition needs are copied into this object's
// own arrays and the observation is pointed at them, since the host's arrays go on changing. The
// pointers lead into the Moment itself.
void ExpectationWatch::Moment::Take(const Observation& o, const Condition& c) {
    obs = o;
    c.CopyEntries(o, panel, sound);
    obs.panel = panel;
    obs.sound = sound;
    taken = true;
}

// Gives for example "12.34 s: " and then the condition's values, or nothing if no moment was
// taken. CheckExpectations relies on the first ": " to cut the time off again.
std::string ExpectationWatch::Moment::Values(const Condition& c) const {
    if (!taken) return "";
    char at[32];
    const auto length = compat::ToCharsFixed(at, at + sizeof at, obs.time, 2).ptr - at;
    return std::string(at, static_cast<size_t>(length)) + " s: " + c.Values(obs);
}

ExpectationWatch::ExpectationWatch(const Expectations& e, const Observation& o, Results& res)
    : e_(e), res_(res), seenClosest_(e.seen.size()), neverFirst_(e.never.size()), watch_(o) {
    res_.seenAt.assign(e.seen.size(), -1.0);
    res_.neverAt.assign(e.never.size(), -1.0);
    // The order of adding fixes the numbers in watch_: "seen" conditions first, "never" ones after
    // them. With 3 seen conditions, never[1] is number 4, which is why Decide adds e_.seen.size().
    for (size_t i = 0; i < e.seen.size(); ++i) seenOpen_.push_back(i), watch_.Add(e.seen[i]);
    for (size_t i = 0; i < e.never.size(); ++i) neverOpen_.push_back(i), watch_.Add(e.never[i]);
}

// Both lists are compacted in place: entries still open move down to keep, decided ones are left
// behind and cut off at the end. With 0, 1, 2 open and 1 decided, 0 and 2 remain. A decided
// condition is never tested again, so its recorded time stays the first one.
void ExpectationWatch::Decide(const ShownFrame& f) {
    const Observation& obs = f.observed;
    size_t keep = 0;
    for (const size_t i : seenOpen_) {
        // Neither seen nor closer than the closest miss so far.
        if (!watch_.Stale(i)) {
            seenOpen_[keep++] = i;
            continue;
        }
        Moment& closest = seenClosest_[i];
        const Condition::Miss miss = watch_.Distance(i, obs, closest.miss);
        // No failing part means the condition holds in this frame.
        if (miss.failing == 0) {
            res_.seenAt[i] = f.time;
            watch_.Drop(i);
            continue;
        }
        // Only a strictly smaller miss replaces the kept one, so of equally close frames the
        // earliest is reported. Take leaves miss alone, hence the separate assignment.
        if (miss < closest.miss) closest.Take(obs, e_.seen[i]), closest.miss = miss;
        seenOpen_[keep++] = i;
    }
    seenOpen_.erase(seenOpen_.begin() + static_cast<std::ptrdiff_t>(keep), seenOpen_.end());
    keep = 0;
    for (const size_t i : neverOpen_) {
        if (watch_.Holds(e_.seen.size() + i, obs)) {
            // The values are kept now because the message is only put together at the end of the
            // run.
            res_.neverAt[i] = f.time, neverFirst_[i].Take(obs, e_.never[i]);
            watch_.Drop(e_.seen.size() + i);
            continue;
        }
        neverOpen_[keep++] = i;
    }
    neverOpen_.erase(neverOpen_.begin() + static_cast<std::ptrdiff_t>(keep), neverOpen_.end());
}

void ExpectationWatch::End(const ShownFrame& f) {
    for (const Condition& c : e_.final) {
        res_.finalHolds.push_back(c.Holds(f.observed));
        Moment end;
        end.Take(f.observed, c);
        res_.finalValues.push_back(end.Values(c));
    }
    // One entry is added per condition, empty where it was seen, so that the indexes match
    // e_.seen.
    for (size_t i = 0; i < e_.seen.size(); ++i)
        res_.seenClosest.push_back(res_.seenAt[i] < 0 ? seenClosest_[i].Values(e_.seen[i]) : "");
    for (size_t i = 0; i < e_.never.size(); ++i) res_.neverValues.push_back(neverFirst_[i].Values(e_.never[i]));
}

// Each check holds the verdict, the message with the run's figures, and a label without measured
// figures. Limits that are negative or NaN mean that the expectation was not set.
std::vector<Check> CheckExpectations(const Scenario& s, const Results& r) {
    const Expectations& e = s.expect;
    std::vector<Check> c;
    char b[256];
    if (e.checkStopError) {
        for (const StationResult& st : r.stations) {
            if (st.pass) continue;
            if (!st.arrived) {
                c.push_back({false, "station " + st.name + ": the train never stopped there", "station " + st.name + " stop error"});
                continue;
            }
            // The name goes in whole: only the numbers are formatted into a bounded buffer.
            std::snprintf(b, sizeof b, ": stop error %+.2f m (limit %.2f m)", st.stopError, e.maxStopError);
            // The sign is shown but does not count: with a limit of 0.35 m, both -0.42 and +0.42
            // fail.
            c.push_back({std::fabs(st.stopError) <= e.maxStopError, "station " + st.name + b, "station " + st.name + " stop error"});
        }
    }
    if (e.noIntervention) {
        if (r.interventions.empty()) {
            c.push_back({true, "no intervention", "no intervention"});
        } else {
            const Intervention& iv = r.interventions.front();
            std::snprintf(b, sizeof b, "no intervention: but one at %.1f s, %.1f m: ", iv.time, iv.position);
            c.push_back({false, b + iv.why, "no intervention"});
        }
    }
    if (e.interventions >= 0) {
        std::snprintf(b, sizeof b, "interventions: %zu (expected %d)", r.interventions.size(), e.interventions);
        c.push_back({static_cast<int>(r.interventions.size()) == e.interventions, b, "interventions"});
    }
    if (e.finalMode >= 0) {
        std::snprintf(b, sizeof b, "final mode %d (expected %d)", r.finalMode, e.finalMode);
        c.push_back({r.finalMode == e.finalMode, b, "final mode"});
    }
    if (e.maxSpeed >= 0) {
        std::snprintf(b, sizeof b, "top speed %.1f km/h (limit %.1f km/h)", r.topSpeed, e.maxSpeed);
        c.push_back({r.topSpeed <= e.maxSpeed, b, "top speed"});
    }
    // NaN marks "not set" here because a negative limit is a real one: -5 demands staying at least
    // 5 km/h below the permitted speed.
    if (!std::isnan(e.maxOverPermitted)) {
        std::snprintf(b, sizeof b, "speed above the permitted speed shown: at most %+.1f km/h at %.0f m (limit %+.1f)",
                      r.maxOver, r.maxOverAt, e.maxOverPermitted);
        c.push_back({r.maxOver <= e.maxOverPermitted, b, "speed above permitted"});
    }
    if (!std::isnan(e.minPosition)) {
        std::snprintf(b, sizeof b, "reached %.1f m (at least %.1f m)", r.endPosition, e.minPosition);
        c.push_back({r.endPosition >= e.minPosition, b, "distance reached"});
    }
    for (size_t i = 0; i < e.seen.size(); ++i) {
        // Time 0 counts as seen; only the initial -1 means it never was.
        if (r.seenAt[i] >= 0) {
            c.push_back({true, "seen \"" + e.seen[i].Text() + "\" at " + Fmt("%.2f s", r.seenAt[i]), "seen \"" + e.seen[i].Text() + "\""});
        } else {
            const std::string& closest = r.seenClosest[i];
            c.push_back({false, "never saw \"" + e.seen[i].Text() + "\"" +
                                    (closest.empty() ? std::string() : "; closest at " + closest),
                         "seen \"" + e.seen[i].Text() + "\""});
        }
    }
    for (size_t i = 0; i < e.never.size(); ++i) {
        if (r.neverAt[i] < 0) {
            c.push_back({true, "never \"" + e.never[i].Text() + "\"", "never \"" + e.never[i].Text() + "\""});
        } else {
            c.push_back({false, "\"" + e.never[i].Text() + "\" held at " + r.neverValues[i], "never \"" + e.never[i].Text() + "\""});
        }
    }
    // The library's side of the contract: handles within the vehicle's ranges.
    for (const std::string& fault : r.contract) c.push_back({false, fault, "handles within the vehicle's ranges"});
    for (size_t i = 0; i < e.final.size(); ++i) {
        // The end time leads the values; the message says "at the end" already.
        const std::string& v = r.finalValues[i];
        // Finds the separator that Moment::Values put after the time: "80.00 s: x" leaves "x" for
        // the brackets, which are added only when the condition failed.
        const size_t colon = v.find(": ");
        c.push_back({r.finalHolds[i], std::string(r.finalHolds[i] ? "at the end " : "not at the end: ") + "\"" +
                                          e.final[i].Text() + "\"" +
                                          (r.finalHolds[i] || colon == std::string::npos ? "" : " (" + v.substr(colon + 2) + ")"),
                     "at the end \"" + e.final[i].Text() + "\""});
    }
    return c;
}

}  // namespace cabsim
