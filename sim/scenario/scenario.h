// A scenario: the vehicle, the route, the driver's actions and what must hold at the end.
// Read from TOML; every fault in the file is reported with file, line and field before
// anything runs.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/condition.h"
#include "sim/scenario/fields.h"
#include "sim/scenario/ranges.h"
#include "sim/vehicle/vehicle.h"

namespace cabsim {

// Where an item of the route was written: the scenario file or a beacon table, line and column
// from 1. Route checks point their findings here.
struct SourceLoc {
    std::string file;
    int line = 0, column = 0;
};

struct Beacon {
    double at = 0.0;  // route position where the train passes it
    int type = 0;
    int signal = 0;
    bool absolute = false;  // `to` given: distance is worked out from the train's position
    double to = 0.0;
    float distance = 0.0f;
    int data = 0;
    std::string note;
    SourceLoc where;      // the beacon: its [[route.beacon]] header or its table line
    // Its fields: position, type, signal, data, distance or `to` (`where` when not given).
    SourceLoc whereAt, whereType, whereSignal, whereData, whereTo;
    int order = 0;  // place in the list as written (beacons are kept sorted by position)
};

enum class Trigger : uint8_t { Time, Position, Condition };

struct SignalChange {
    Trigger trigger = Trigger::Position;
    double at = 0.0;  // position (m) or time (s)
    Condition when;   // or once this holds
    int aspect = 0;
};

struct Station {
    std::string name;
    double stop = 0.0;    // stop position, m
    double dwell = 30.0;  // s the doors stay open
    std::string doors = "left";
    double window = 5.0;  // doors open when the train stands within this distance of the stop
    bool pass = false;    // the train runs through without stopping
    SourceLoc where;
};

struct Action {
    Trigger trigger = Trigger::Time;
    double at = 0.0;
    Condition when;
    bool repeat = false;  // a condition fires again each time it becomes true
    double delay = 0.0;   // s between the trigger and the action
    int line = 0;
    // What is done, in this order; each only where the action gives it.
    std::optional<int> reverser, power, brake, keyDown, keyUp, key, horn;
    double hold = 0.2;         // s a `key` stays down
    std::optional<bool> door;  // true: the doors open, false: they close
    std::string note;
};

struct Expectations {
    bool checkStopError = false;
    double maxStopError = 0.0;
    bool noIntervention = false;
    int interventions = -1;  // exact count, -1 = not checked
    int finalMode = -1;      // major mode at the end
    double maxSpeed = -1.0;
    double maxOverPermitted = std::numeric_limits<double>::quiet_NaN();  // NaN = not checked
    double minPosition = std::numeric_limits<double>::quiet_NaN();  // the train must get at least this far
    std::vector<Condition> seen, never, final;
};

// [sweep]: the variants `cabsim sweep` runs of this scenario when the command line names none.
struct SweepTable {
    std::vector<std::string> vary;  // FIELD=FROM..TO:STEPS or FIELD*=FROM..TO:STEPS (sweep/plan.h reads them)
    std::vector<SourceLoc> varyAt;
    int samples = 0;     // > 0: that many Latin-hypercube points over the ranges instead of the grid
    uint64_t seed = 1;
    bool given = false;
    SourceLoc where;
};

struct Scenario {
    std::string file;
    std::string name;
    std::string description;
    double step = 1.0 / 60.0;  // s
    double startTime = 0.0;    // s of the host's clock at the first frame
    double endTime = 600.0;    // s after the start
    double endPosition = 0.0;  // > 0: the run also ends when the train gets here
    double startPosition = 0.0;
    int initializeCode = 0;
    bool reportDoors = true;  // the host reports the doors closed before the first frame
    int initialSignal = 0;
    int initialReverser = 0, initialPower = 0, initialBrake = 0;
    Vehicle vehicle;
    std::vector<Beacon> beacons;  // sorted by position
    std::vector<SignalChange> signals;
    std::vector<Station> stations;
    std::vector<Action> actions;
    Expectations expect;
    // [lint] allow: route checks this scenario means to trip (it says why in a comment).
    std::vector<std::string> lintAllow;
    std::vector<SourceLoc> lintAllowAt;
    std::string beaconTable;   // route.beacons: the table the beacons came from (beside the scenario), or empty
    std::string stationTable;  // route.stations: the table the stations came from (beside the scenario), or empty
    SweepTable sweep;
    std::vector<FieldSetting> settings;  // changed from outside the file before it was checked
    // Every file read besides the scenario: the name as the scenario writes it, and the path it
    // was found at (TablePath). A copy of the scenario elsewhere needs these beside it.
    struct Input {
        std::string written, path;
    };
    std::vector<Input> inputs;
};

// Where a table named `written` in the scenario `scenarioFile` is found: beside the scenario,
// unless `written` is absolute.
std::string TablePath(const std::string& scenarioFile, const std::string& written);

// A fault in the scenario input; the message names the file, the line and the field.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `settings` change numbers of the file before anything is checked (fields.h).
Scenario ReadScenario(const std::string& path, const std::vector<FieldSetting>& settings = {});
// The same from text in memory; `name` stands for the file in messages.
Scenario ReadScenarioText(std::string_view text, const std::string& name, const std::vector<FieldSetting>& settings = {});

}  // namespace cabsim
