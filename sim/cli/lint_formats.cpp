/*
 * Builds two JSON documents from the same lint findings: a SARIF log and a flatter document with
 * totals. Both functions only assemble values in memory, and the caller turns them into text. The
 * SARIF log lists the whole rule table once, and each result refers back to it by id and by
 * position, so the list must keep the order of lint::Rules(). The ordered JSON type keeps keys in
 * the order they are written here.
 */
#include "sim/cli/lint_formats.h"

#include <cstdio>

namespace cabsim {

namespace {

// A file name as a relative URI reference: '/' between folders, everything but the unreserved
// characters percent-encoded, so that a space or a '#' in a name does not break the link.
std::string UriOf(const std::string& path) {
    std::string out;
    for (char ch : path) {
        // As a signed char, a byte above 127 would be negative and print as more than two hex
        // digits.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += '/';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || ch == '-' ||
                   ch == '.' || ch == '_' || ch == '~' || ch == '/') {
            out += ch;
        } else {
            // Room for '%', two hex digits and the terminator: a space becomes %20, and a two-byte
            // UTF-8 letter becomes two such groups, such as %C3%A9.
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out;
}

// Whatever is neither Deny nor Warn, such as an allowed rule, maps to "none".
const char* SarifLevel(lint::Level l) { return l == lint::Level::Deny ? "error" : l == lint::Level::Warn ? "warning" : "none"; }

}  // namespace

nlohmann::ordered_json LintSarif(const std::vector<lint::Finding>& findings, const lint::Settings& settings) {
    using json = nlohmann::ordered_json;
    json rules = json::array();
    const auto& all = lint::Rules();
    for (const lint::Rule* r : all) {
        // The level given as the rule's default is the one in force under `settings`, so a rule
        // denied for this run is listed as "error".
        rules.push_back({{"id", r->id},
                         {"name", r->name},
                         {"shortDescription", {{"text", r->summary}}},
                         {"fullDescription", {{"text", r->summary}}},
                         {"help", {{"text", r->summary}, {"markdown", r->explanation}}},
                         {"defaultConfiguration", {{"level", SarifLevel(settings.LevelOf(*r))}}},
                         {"properties", {{"tags", json::array({lint::GroupName(r->group)})}}}});
    }
    json results = json::array();
    for (const lint::Finding& f : findings) {
        // Finds the rule's position by comparing pointers, so a finding must point into the table
        // that lint::Rules() returns. The position holds for `rules` too, which was filled in the
        // same order.
        size_t index = 0;
        while (index < all.size() && all[index] != f.rule) ++index;
        json location = {{"artifactLocation", {{"uri", UriOf(f.where.file)}}}};
        if (f.where.line >= 1) {
            location["region"] = {{"startLine", f.where.line}};
            if (f.where.column >= 1) location["region"]["startColumn"] = f.where.column;
        }
        // The help text is joined to the message: "Too short" with help "Move it" reads "Too
        // short. Help: Move it".
        json result = {{"ruleId", f.rule->id},
                       {"ruleIndex", index},
                       {"level", SarifLevel(f.level)},
                       {"message", {{"text", f.help.empty() ? f.message : f.message + ". Help: " + f.help}}},
                       {"locations", json::array({{{"physicalLocation", location}}})}};
        results.push_back(result);
    }
    return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", json::array({{{"tool",
                                    {{"driver",
                                      {{"name", "cabsim lint"},
                                       {"version", CABSIM_VERSION},
                                       {"rules", rules}}}}},
                                   {"results", results}}})}};
}

nlohmann::ordered_json LintJson(const std::vector<lint::Finding>& findings, const lint::Settings& settings) {
    using json = nlohmann::ordered_json;
    json list = json::array();
    int warnings = 0, errors = 0;
    for (const lint::Finding& f : findings) {
        (f.level == lint::Level::Deny ? errors : warnings)++;
        // Line and column are copied as they are, zero included, where the SARIF log leaves them
        // out.
        json o = {{"rule", f.rule->id},         {"name", f.rule->name},   {"group", lint::GroupName(f.rule->group)},
                  {"level", lint::LevelName(f.level)}, {"file", f.where.file}, {"line", f.where.line},
                  {"column", f.where.column},   {"message", f.message},   {"help", f.help}};
        // Present only on denied findings, so a reader must treat this key as optional.
        if (f.level == lint::Level::Deny) o["made_an_error_by"] = settings.Origin(*f.rule);
        list.push_back(o);
    }
    return {{"findings", list}, {"warnings", warnings}, {"errors", errors}};
}

}  // namespace cabsim
