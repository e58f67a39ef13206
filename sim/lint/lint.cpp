/*
 * Holds the effective level of the route checks, runs them over a scenario and returns their
 * findings sorted by source position. Settings starts from the rule table's defaults and Set
 * overwrites them, so the last matching call wins and ApplyScenario has to run before any setting
 * meant to override it. Check reads those levels, passes a Sink to the rules it runs and puts the
 * effective level on what they report.
 */
#include "sim/lint/lint.h"

#include <algorithm>
#include <cstdio>

namespace cabsim::lint {

// Settings::Set compares its argument with these strings, so changing one changes what a scenario
// or option may name.
const char* GroupName(Group g) {
    switch (g) {
        case Group::Authority: return "authority";
        case Group::Stops: return "stops";
        case Group::LineSpeed: return "line-speed";
        case Group::Follow: return "follow";
        case Group::Data: return "data";
        case Group::Layout: return "layout";
        case Group::Doors: return "doors";
    }
    return "?";
}

const char* LevelName(Level l) {
    switch (l) {
        case Level::Allow: return "allow";
        case Level::Warn: return "warn";
        case Level::Deny: return "deny";
    }
    return "?";
}

// The level stored here is the rule's default; Check replaces it once the rule returns.
void Sink::Report(const Rule& rule, const SourceLoc& where, std::string message, std::string help) {
    findings.push_back(Finding{&rule, where, std::move(message), std::move(help), rule.level});
}

const Rule* FindRule(std::string_view idOrName) {
    for (const Rule* r : Rules())
        if (idOrName == r->id || idOrName == r->name) return r;
    return nullptr;
}

// Both vectors run parallel to Rules(): index i in each belongs to the rule at index i there.
Settings::Settings() {
    for (const Rule* r : Rules()) {
        levels_.push_back(r->level);
        origins_.emplace_back("default");
    }
}

// A group name or "all" can match several rules, so the loop doesn't stop at the first match.
bool Settings::Set(std::string_view what, Level level) {
    bool any = false;
    const std::string flag = std::string(level == Level::Deny ? "--deny " : "--allow ") + std::string(what);
    const auto& rules = Rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        if (what == "all" || what == rules[i]->id || what == rules[i]->name || what == GroupName(rules[i]->group)) {
            levels_[i] = level;
            origins_[i] = flag;
            any = true;
        }
    }
    return any;
}

// Matches by address, not by id: a copy of a rule isn't found and gets its own default level.
Level Settings::LevelOf(const Rule& r) const {
    const auto& rules = Rules();
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i] == &r) return levels_[i];
    return r.level;
}

std::string Settings::Origin(const Rule& r) const {
    const auto& rules = Rules();
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i] == &r) return origins_[i];
    return "default";
}

// Stops at the first unknown name; entries before it have already changed the settings.
bool ApplyScenario(const Scenario& s, Settings& settings, std::string& error) {
    for (size_t i = 0; i < s.lintAllow.size(); ++i) {
        if (!settings.Set(s.lintAllow[i], Level::Allow)) {
            const SourceLoc& w = s.lintAllowAt[i];
            error = w.file + ":" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": field 'lint.allow': '" +
                    s.lintAllow[i] + "' names no rule or group (see cabsim lint --list)";
            return false;
        }
    }
    return true;
}

std::vector<Finding> Check(const Scenario& s, const Settings& settings) {
    Sink sink;
    // The layout rules check the beacon list as written; every other rule follows what the
    // train reads, and a beacon behind the start position it never reads.
    Scenario read = s;
    // A beacon exactly at the start position stays: with a start of 100, one at 99.9 goes and one
    // at 100 remains.
    std::erase_if(read.beacons, [&](const Beacon& b) { return b.at < s.startPosition; });
    for (const Rule* r : Rules()) {
        if (settings.LevelOf(*r) == Level::Allow) continue;
        // Marks where this rule's findings begin, so the loop below relevels only those.
        size_t from = sink.findings.size();
        r->check(r->group == Group::Layout ? s : read, *r, sink);
        for (size_t i = from; i < sink.findings.size(); ++i) sink.findings[i].level = settings.LevelOf(*r);
    }
    // Stable, so findings at the same position keep the order of the rule table.
    std::stable_sort(sink.findings.begin(), sink.findings.end(), [](const Finding& a, const Finding& b) {
        if (a.where.file != b.where.file) return a.where.file < b.where.file;
        if (a.where.line != b.where.line) return a.where.line < b.where.line;
        return a.where.column < b.where.column;
    });
    return sink.findings;
}

// The pointers refer into s.stations and hold only while that vector lives unchanged.
std::vector<const Station*> Stops(const Scenario& s) {
    std::vector<const Station*> out;
    for (const Station& st : s.stations)
        if (!st.pass) out.push_back(&st);
    return out;
}

// Whole values print without a decimal, others with one: 104400.0 gives "104400 m", 12.34 gives
// "12.3 m".
std::string M(double metres) {
    char b[48];
    if (metres == static_cast<double>(static_cast<long long>(metres)))
        std::snprintf(b, sizeof b, "%.0f m", metres);
    else
        std::snprintf(b, sizeof b, "%.1f m", metres);
    return b;
}

}  // namespace cabsim::lint
