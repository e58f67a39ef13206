/*
 * Turns a finished run into verdicts and plain text. CheckExpectations compares the results with
 * what the scenario expects and returns a list of verdicts, each with a line of text. PrintSummary
 * takes that list as it is, testing nothing again, and prints it below the station table, the
 * interventions and the vigilance events. Throughout, a negative time in the results means that
 * the event did not happen, and a negative limit in the expectations switches its test off.
 */
#include "sim/summary.h"

#include <cmath>

namespace cabsim {

namespace {
// The format must hold exactly one conversion for a double. Text beyond 127 characters is cut, not
// overrun.
std::string Fmt(const char* f, double a) {
    char b[128];
    std::snprintf(b, sizeof b, f, a);
    return b;
}
}  // namespace

// seenAt, neverAt and finalHolds are read by the index of the condition in the scenario's
// expectations, so each must be as long as its counterpart and in the same order. An empty list
// comes back when nothing was asked, or when only stop errors were asked on a route without stops.
std::vector<Check> CheckExpectations(const Scenario& s, const Results& r) {
    const Expectations& e = s.expect;
    std::vector<Check> c;
    char b[256];
    if (e.checkStopError) {
        for (const StationResult& st : r.stations) {
            if (st.pass) continue;
            // This has to come before the error test: a train that never stopped has no stop error
            // worth comparing, so the station fails outright.
            if (!st.arrived) {
                c.push_back({false, "station " + st.name + ": the train never stopped there"});
                continue;
            }
            std::snprintf(b, sizeof b, "station %s: stop error %+.2f m (limit %.2f m)", st.name.c_str(), st.stopError,
                          e.maxStopError);
            // The sign only tells the reader which way the train missed; the size decides. With a
            // limit of 0.50 m, an error of -0.42 m passes and +0.61 m fails.
            c.push_back({std::fabs(st.stopError) <= e.maxStopError, b});
        }
    }
    if (e.noIntervention) {
        if (r.interventions.empty()) {
            c.push_back({true, "no intervention"});
        } else {
            // Only the first intervention is quoted, even if several followed. A long reason is
            // cut to fit the buffer.
            const Intervention& iv = r.interventions.front();
            std::snprintf(b, sizeof b, "no intervention: but one at %.1f s, %.1f m: %s", iv.time, iv.position,
                          iv.why.c_str());
            c.push_back({false, b});
        }
    }
    // Zero is a real expectation here, so the test is left out only for a negative count.
    if (e.interventions >= 0) {
        std::snprintf(b, sizeof b, "interventions: %zu (expected %d)", r.interventions.size(), e.interventions);
        c.push_back({static_cast<int>(r.interventions.size()) == e.interventions, b});
    }
    if (e.finalMode >= 0) {
        std::snprintf(b, sizeof b, "final mode %d (expected %d)", r.finalMode, e.finalMode);
        c.push_back({r.finalMode == e.finalMode, b});
    }
    if (e.maxSpeed >= 0) {
        std::snprintf(b, sizeof b, "top speed %.1f km/h (limit %.1f km/h)", r.topSpeed, e.maxSpeed);
        c.push_back({r.topSpeed <= e.maxSpeed, b});
    }
    if (e.maxOverPermitted >= 0) {
        std::snprintf(b, sizeof b, "speed above the permitted speed shown: at most %+.1f km/h at %.0f m (limit %+.1f)",
                      r.maxOver, r.maxOverAt, e.maxOverPermitted);
        c.push_back({r.maxOver <= e.maxOverPermitted, b});
    }
    if (e.minPosition >= 0) {
        std::snprintf(b, sizeof b, "reached %.1f m (at least %.1f m)", r.endPosition, e.minPosition);
        c.push_back({r.endPosition >= e.minPosition, b});
    }
    for (size_t i = 0; i < e.seen.size(); ++i) {
        // Zero counts as seen: the condition already held at time 0.
        if (r.seenAt[i] >= 0) {
            c.push_back({true, "seen \"" + e.seen[i].Text() + "\" at " + Fmt("%.2f s", r.seenAt[i])});
        } else {
            c.push_back({false, "never saw \"" + e.seen[i].Text() + "\""});
        }
    }
    for (size_t i = 0; i < e.never.size(); ++i) {
        // The reverse of the loop above: here a time of zero or more is the failure, and it names
        // the moment the condition held.
        if (r.neverAt[i] < 0) {
            c.push_back({true, "never \"" + e.never[i].Text() + "\""});
        } else {
            c.push_back({false, "\"" + e.never[i].Text() + "\" held at " + Fmt("%.2f s", r.neverAt[i])});
        }
    }
    for (size_t i = 0; i < e.final.size(); ++i)
        c.push_back({r.finalHolds[i], std::string(r.finalHolds[i] ? "at the end " : "not at the end: ") + "\"" +
                                          e.final[i].Text() + "\""});
    return c;
}

// Expects the checks made from the same scenario and results; with an empty list the expectations
// section is left out altogether.
void PrintSummary(std::FILE* out, const Scenario& s, const Results& r, const std::vector<Check>& checks) {
    std::fprintf(out, "%s: %s\n", s.name.c_str(), s.description.c_str());
    std::fprintf(out, "  ran %.1f s (%lld frames), %.1f m to %.1f m\n", r.endTime, static_cast<long long>(r.frames),
                 s.startPosition, r.endPosition);
    if (!r.stations.empty()) {
        std::fprintf(out, "\n  %-16s %10s %12s %9s %10s  %s\n", "station", "arrival s", "stop error m", "dwell s",
                     "depart s", "doors");
        for (const StationResult& st : r.stations) {
            if (st.pass) {
                std::fprintf(out, "  %-16s %10s\n", st.name.c_str(), "passed");
            } else if (!st.arrived) {
                std::fprintf(out, "  %-16s %10s\n", st.name.c_str(), "not reached");
            } else {
                // The dash stays when the doors never closed or the train never left, for example
                // when the run ended at the platform. Otherwise doors open at 61.9 s and closed at
                // 92.4 s give a dwell of 30.5.
                char dwell[32] = "-", dep[32] = "-";
                if (st.doorsClosed >= 0) std::snprintf(dwell, sizeof dwell, "%.1f", st.doorsClosed - st.doorsOpen);
                if (st.departure >= 0) std::snprintf(dep, sizeof dep, "%.1f", st.departure);
                // The column widths repeat those of the heading printed above, so the two formats
                // must change together.
                std::fprintf(out, "  %-16s %10.1f %+12.2f %9s %10s  %s\n", st.name.c_str(), st.arrival, st.stopError,
                             dwell, dep, st.doors.c_str());
            }
        }
    }
    std::fprintf(out, "\n  interventions: %zu\n", r.interventions.size());
    for (const Intervention& iv : r.interventions) {
        char rel[48] = "still holding";
        if (iv.released >= 0) std::snprintf(rel, sizeof rel, "released at %.1f s", iv.released);
        std::fprintf(out, "    %8.1f s  %10.1f m  mode %d  %s; %s\n", iv.time, iv.position, iv.mode, iv.why.c_str(), rel);
    }
    std::fprintf(out, "  top speed %.1f km/h at %.0f m", r.topSpeed, r.topSpeedAt);
    // A hugely negative excess marks a run in which no permitted speed was shown, so there is
    // nothing to compare against.
    if (r.maxOver > -1e8)
        std::fprintf(out, "; at most %+.1f km/h against the permitted speed shown (%.0f km/h at %.0f m)", r.maxOver,
                     r.maxOverPermitted, r.maxOverAt);
    std::fprintf(out, "\n");
    int warnings = 0, alarms = 0, acks = 0;
    for (const DvsEvent& d : r.dvs) {
        if (d.to == 2) ++warnings;
        if (d.to == 4) ++alarms;
        // Reaching stage 1 from 2 or higher is an acknowledgement; going from 0 to 1 is mere
        // arming and is not counted.
        if (d.to == 1 && d.from >= 2) ++acks;
    }
    std::fprintf(out, "  vigilance: %d warnings, %d alarms, %d acknowledged\n", warnings, alarms, acks);
    for (const DvsEvent& d : r.dvs) {
        static const char* kStage[] = {"off", "armed", "warning", "chime", "alarm"};
        // Changes between off and armed are routine and would swamp the list. A fall from warning
        // to off is still printed.
        if (d.to < 2 && d.from < 2) continue;
        // The range test guards the table lookup, so a stage outside 0 to 4 prints as a question
        // mark.
        const char* to = d.to >= 0 && d.to <= 4 ? kStage[d.to] : "?";
        std::fprintf(out, "    %8.1f s  %10.1f m  %s%s\n", d.time, d.position, to,
                     d.to == 1 ? " (acknowledged)" : "");
    }
    if (!checks.empty()) {
        std::fprintf(out, "\n  expectations:\n");
        for (const Check& c : checks) std::fprintf(out, "    %s  %s\n", c.ok ? "ok  " : "FAIL", c.text.c_str());
    }
}

}  // namespace cabsim
