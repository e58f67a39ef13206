/*
 * Prints a finished run as plain text, in a fixed order: headline figures, station table,
 * interventions, speed and vigilance, beacon readings, expectations. PrintSummary only reads the
 * scenario, results and checks it is given and writes to the stream it is handed, taking the
 * shared figures from helpers that other reports can use too. A negative time in the results means
 * that the event did not happen, which decides between a number, a dash and a phrase. The station,
 * beacon and expectation sections are left out when empty.
 */
#include "sim/cli/summary.h"

#include <cstdio>
#include <string>

#include "plugin/channels.h"
#include "sim/run/figures.h"
#include "sim/run/channel_table.h"

#include "sim/sweep/figures.h"

namespace cabsim {

namespace {

// The ATO's run phase as the cab's channel table names it: "0 stopped", "9 interrupted".
std::string AtoPhase(int phase) {
    // A negative phase means none was recorded. A phase the channel table has no name for is
    // printed as its bare number.
    if (phase < 0) return "-";
    std::string name = std::to_string(phase);
    const std::string named = ValueName(cabsignal::kPanelAtoRun, phase);
    return named.empty() ? name : name + " " + named;
}

}  // namespace

void PrintSummary(std::FILE* out, const Scenario& s, const Results& r, const std::vector<Check>& checks) {
    std::fprintf(out, "%s: %s\n", s.name.c_str(), s.description.c_str());
    std::fprintf(out, "  %s\n", RunFigures(s, r).c_str());
    if (!r.stations.empty()) {
        std::fprintf(out, "\n  %-16s %10s %12s %9s %10s  %-6s %s\n", "station", "arrival s", "stop error m", "dwell s",
                     "depart s", "doors", "ATO with the doors open");
        for (const StationResult& st : r.stations) {
            // The order of the tests matters: a station meant to be passed is settled first, and
            // an overrun is looked for before the plain "not reached", which would otherwise hide
            // it.
            if (st.pass) {
                std::fprintf(out, "  %-16s %10s\n", st.name.c_str(), "passed");
            } else if (!st.arrived && st.overrun >= 0) {
                std::fprintf(out, "  %-16s ran past it at %.1f s without stopping\n", st.name.c_str(), st.overrun);
            } else if (!st.arrived) {
                std::fprintf(out, "  %-16s %10s\n", st.name.c_str(), "not reached");
            } else {
                // Both start as a dash and are overwritten only when the time exists, so a run
                // that ends with the doors open shows a departure and dwell of "-".
                char dwell[32] = "-", dep[32] = "-";
                if (st.doorsClosed >= 0) std::snprintf(dwell, sizeof dwell, "%.1f", st.doorsClosed - st.doorsOpen);
                if (st.departure >= 0) std::snprintf(dep, sizeof dep, "%.1f", st.departure);
                std::fprintf(out, "  %-16s %10.1f %+12.2f %9s %10s  %-6s %s\n", st.name.c_str(), st.arrival, st.stopError,
                             dwell, dep, st.doors.c_str(), AtoPhase(st.atoPhaseDoorsOpen).c_str());
            }
        }
    }
    std::fprintf(out, "\n  interventions: %zu\n", r.interventions.size());
    for (const Intervention& iv : r.interventions) {
        char rel[48] = "still holding";
        if (iv.released >= 0) std::snprintf(rel, sizeof rel, "released at %.1f s", iv.released);
        std::fprintf(out, "    %8.1f s  %10.1f m  mode %d  %s; %s; %s\n", iv.time, iv.position, iv.mode, iv.why.c_str(),
                     InterventionBrake(iv).c_str(), rel);
    }
    std::fprintf(out, "  %s\n", SpeedFigures(r).c_str());
    const VigilanceTally v = CountVigilance(r);
    std::fprintf(out, "  vigilance: %d warnings, %d alarms, %d acknowledged\n", v.warnings, v.alarms, v.acknowledged);
    for (const DvsEvent& d : r.dvs) {
        static const char* kStage[] = {"off", "armed", "warning", "chime", "alarm"};
        // Changes between off and armed are left out; a change that enters or leaves a warning
        // stage is shown. So 0 to 1 is skipped, while 2 to 1 prints "armed (acknowledged)".
        if (d.to < 2 && d.from < 2) continue;
        // The range test guards the five-entry table; a stage outside 0 to 4 prints as "?".
        const char* to = d.to >= 0 && d.to <= 4 ? kStage[d.to] : "?";
        std::fprintf(out, "    %8.1f s  %10.1f m  %s%s\n", d.time, d.position, to,
                     d.to == 1 ? " (acknowledged)" : "");
    }
    if (!r.beacons.empty()) {
        int seen = 0, expected = 0, disagree = 0;
        for (const BeaconRead& b : r.beacons) {
            for (const BeaconEffect& e : b.effects) {
                // Each comparison adds 0 or 1, so an effect in none of these three states is not
                // counted.
                seen += e.seen == BeaconEffect::Seen::Seen;
                expected += e.seen == BeaconEffect::Seen::Expected;
                disagree += e.seen == BeaconEffect::Seen::Disagrees;
            }
        }
        std::fprintf(out,
                     "\n  beacons read: %zu (effects: %d seen in the cab, %d the route model's expectation, %d the cab "
                     "disagrees with)\n  %8s %10s %4s %10s  %s\n",
                     r.beacons.size(), seen, expected, disagree, "time s", "position m", "type", "data",
                     "what the protection and the ATO made of it");
        for (const BeaconRead& b : r.beacons)
            std::fprintf(out, "  %8.1f %10.1f %4d %10d  %s\n", b.time, b.position, b.type, b.data, b.reading.c_str());
    }
    if (!checks.empty()) {
        std::fprintf(out, "\n  expectations:\n");
        for (const Check& c : checks) std::fprintf(out, "    %s  %s\n", c.ok ? "ok  " : "FAIL", c.text.c_str());
    }
}

}  // namespace cabsim
