/*
 * Turns the results of one run into a JSON object, with the vigilance stage changes reduced to
 * three counts. The object type keeps keys in the order they are inserted, so the order of the
 * assignments is the order of the output. Figures that do not exist for a run are written as null
 * or left out, so a reader must allow for both.
 */
#include "sim/sweep/figures.h"

#include <cmath>

namespace cabsim {

VigilanceTally CountVigilance(const Results& r) {
    VigilanceTally t;
    // Stages: 0 off, 1 armed, 2 warning, 3 chime, 4 alarm; back to armed from a warning is an acknowledgement.
    for (const DvsEvent& d : r.dvs) {
        if (d.to == 2) ++t.warnings;
        if (d.to == 4) ++t.alarms;
        // A return from chime or alarm counts too: 1 to 2, 2 to 3, 3 to 4, 4 to 1 gives one
        // warning, one alarm and one acknowledgement.
        if (d.to == 1 && d.from >= 2) ++t.acknowledged;
    }
    return t;
}

nlohmann::ordered_json RunFigures(const Scenario& s, const Results& r, const std::vector<Check>& checks,
                          const std::string& command) {
    using json = nlohmann::ordered_json;
    json j;
    j["scenario"] = s.name;
    j["file"] = s.file;
    json settings = json::array();
    for (const FieldSetting& f : s.settings) settings.push_back({{"field", f.field}, {"scale", f.scale}, {"value", f.value}, {"text", f.text}});
    j["settings"] = settings;
    j["command"] = command;
    // A run without expectations counts as ok.
    bool ok = true;
    for (const Check& c : checks) ok = ok && c.ok;
    j["ok"] = ok;
    j["frames"] = r.frames;
    j["end_time"] = r.endTime;
    j["end_position"] = r.endPosition;
    j["top_speed"] = r.topSpeed;
    // No permitted speed shown at all leaves the excess unknown rather than hugely negative.
    j["max_over_permitted"] = r.maxOver > -1e8 ? json(r.maxOver) : json(nullptr);
    json stations = json::array();
    for (const StationResult& st : r.stations) {
        json o{{"name", st.name}, {"pass", st.pass}, {"arrived", st.arrived}};
        // A station missed because the train went through its stop window without standing in it.
        if (!st.arrived && st.overrun >= 0) o["ran_past"] = st.overrun;
        // A station passed through, or never reached, gets no arrival, stop error or dwell keys.
        if (st.arrived && !st.pass) {
            o["arrival"] = st.arrival;
            o["stop_error"] = st.stopError;
            // A negative closing time means there is no dwell to give; doors open at 100 and
            // closed at 130 give 30.
            o["dwell"] = st.doorsClosed >= 0 ? json(st.doorsClosed - st.doorsOpen) : json(nullptr);
        }
        stations.push_back(o);
    }
    j["stations"] = stations;
    json interventions = json::array();
    for (const Intervention& iv : r.interventions)
        interventions.push_back({{"time", iv.time}, {"position", iv.position}, {"speed", iv.speed},
                                 {"permitted", iv.permitted}, {"why", iv.why}});
    j["interventions"] = interventions;
    const VigilanceTally v = CountVigilance(r);
    j["vigilance"] = {{"warnings", v.warnings}, {"alarms", v.alarms}, {"acknowledged", v.acknowledged}};
    json expectations = json::array();
    for (const Check& c : checks) expectations.push_back({{"name", c.name}, {"ok", c.ok}, {"text", c.text}});
    j["expectations"] = expectations;
    return j;
}

}  // namespace cabsim
