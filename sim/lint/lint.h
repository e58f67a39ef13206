// Route checks: arrangements of beacons and stations that the protection and the ATO, as built,
// follow to a result the builder plainly did not mean. Each rule lives in its own file under
// rules/ and is listed once in registry.cpp, which is the only place ids are given out;
// docs/lint.md and `cabsim lint --explain` are generated from the same table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/route/route_model.h"
#include "sim/scenario/scenario.h"

namespace cabsim::lint {

enum class Level { Allow, Warn, Deny };
enum class Group { Authority, Stops, LineSpeed, Follow, Data, Layout, Doors };

const char* GroupName(Group g);
const char* LevelName(Level l);

struct Rule;

struct Finding {
    const Rule* rule = nullptr;
    SourceLoc where;
    std::string message;  // what happens and why
    std::string help;     // what to change
    Level level = Level::Warn;
};

// Collects what the rules report.
class Sink {
public:
    void Report(const Rule& rule, const SourceLoc& where, std::string message, std::string help);
    std::vector<Finding> findings;
};

struct Rule {
    const char* id;           // R101 ...
    const char* name;         // kebab-case
    Group group;
    Level level;              // default level
    const char* since;        // cabsim version that added it
    const char* summary;      // one line
    const char* explanation;  // Markdown under: What it does / Why is this bad? / Example / Use instead
    void (*check)(const Scenario& s, const Rule& self, Sink& sink);
};

// Every rule, in id order.
const std::vector<const Rule*>& Rules();
// The rule with this id or name, or none.
const Rule* FindRule(std::string_view idOrName);

// Levels per rule: the defaults, then the scenario's [lint] allow, then the command line.
class Settings {
public:
    Settings();
    // `what` is a rule id or name, a group name or "all"; false if it names nothing.
    bool Set(std::string_view what, Level level);
    Level LevelOf(const Rule& r) const;
    std::string Origin(const Rule& r) const;  // what set the level, for the note on a denied finding

private:
    std::vector<Level> levels_;
    std::vector<std::string> origins_;
};

// Applies the scenario's own [lint] allow list; false with `error` for an unknown rule.
bool ApplyScenario(const Scenario& s, Settings& settings, std::string& error);

// Runs every rule that is not allowed; findings in file and line order.
std::vector<Finding> Check(const Scenario& s, const Settings& settings);

// Where the beacon says: the train's position + distance, or the `to` position.
inline double BeaconPosition(const Beacon& b) {
    return b.absolute ? b.to : b.at + static_cast<double>(b.distance);
}
// Stations the train stops at, in order.
std::vector<const Station*> Stops(const Scenario& s);
// Formats a position in metres the way every message does.
std::string M(double metres);

}  // namespace cabsim::lint
