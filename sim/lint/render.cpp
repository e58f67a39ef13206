#include "sim/lint/render.h"

#include <cctype>
#include <sstream>

namespace cabsim::lint {

void PrintFindings(std::FILE* out, const std::vector<Finding>& findings, const Settings& settings) {
    for (const Finding& f : findings) {
        std::fprintf(out, "%s:%d:%d: %s: %s: %s [%s]\n", f.where.file.c_str(), f.where.line, f.where.column,
                     f.level == Level::Deny ? "error" : "warning", f.rule->id, f.message.c_str(), f.rule->name);
        if (!f.help.empty()) std::fprintf(out, "  help: %s\n", f.help.c_str());
        if (f.level == Level::Deny)
            std::fprintf(out, "  note: made an error by %s; --allow %s lets it pass\n", settings.Origin(*f.rule).c_str(),
                         f.rule->name);
    }
}

std::string Tally(const std::vector<Finding>& findings) {
    int warnings = 0, errors = 0;
    for (const Finding& f : findings) (f.level == Level::Deny ? errors : warnings)++;
    if (warnings + errors == 0) return "no findings";
    std::ostringstream o;
    if (warnings > 0) o << warnings << (warnings == 1 ? " warning" : " warnings");
    if (warnings > 0 && errors > 0) o << ", ";
    if (errors > 0) o << errors << (errors == 1 ? " error" : " errors");
    return o.str();
}

std::string Explain(const Rule& r) {
    std::ostringstream o;
    o << "## " << r.id << " " << r.name << "\n\n"
      << "Group `" << GroupName(r.group) << "`, default level `" << LevelName(r.level) << "`, since " << r.since
      << ": " << r.summary << ".\n\n"
      << r.explanation << "\n";
    return o.str();
}

std::string RuleList() {
    std::ostringstream o;
    for (const Rule* r : Rules())
        o << r->id << "  " << r->name << " (" << GroupName(r->group) << ", " << LevelName(r->level) << "): " << r->summary
          << "\n";
    return o.str();
}

std::string DocsPage() {
    std::ostringstream o;
    o << "# Route checks: `cabsim lint`\n\n"
         "<!-- Generated from the rule table in sim/lint/ by `cabsim lint --docs`; do not edit by hand. -->\n\n"
         "`cabsim lint SCENARIO` reads a scenario as a run does and checks its beacons and stations\n"
         "against what the protection and the ATO do with them, without loading the library. Each\n"
         "finding is one line an editor can jump to, and a line saying what to change:\n\n"
         "    scenarios/line.toml:41:1: warning: R101: the authority end at 104400 m lies in the correction ... [authority-in-correction-window]\n"
         "      help: put the authority end at 104205 m if that is the point you mean, or outside 104275..104525 m\n\n"
         "Exit status: 0 no findings, 1 findings, 2 the scenario or the command line is invalid.\n"
         "`cabsim SCENARIO` prints the same findings before the run; they change its exit status only\n"
         "when denied.\n\n"
         "Levels: every rule warns by default. `--allow RULE` silences a rule, `--deny RULE` makes\n"
         "it an error (a run then fails with status 1 before it starts); RULE is an id, a name, a\n"
         "group or `all`, and later options win. A scenario that means to show a finding says so in\n"
         "its own `[lint]` table, with a comment why:\n\n"
         "    [lint]\n"
         "    allow = [\"authority-in-correction-window\"]   # the line is built around the fixed locations\n\n"
         "`cabsim lint --list` lists the rules, `cabsim lint --explain ID` prints one of the sections\n"
         "below.\n\n"
         "For tools, `--format sarif` writes the findings as a SARIF 2.1.0 log (every rule in the\n"
         "tool's rule list with its explanation, every finding a result at its file, line and column),\n"
         "which code-scanning views show beside the file; `--format json` writes one plain document.\n"
         "`-o FILE` writes either to a file instead of standard output; the exit status stays the same.\n\n"
         "| Id | Name | Group | Checks |\n|---|---|---|---|\n";
    for (const Rule* r : Rules()) {
        std::string anchor = r->id;
        for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        o << "| " << r->id << " | [" << r->name << "](#" << anchor << "-" << r->name << ") | " << GroupName(r->group)
          << " | " << r->summary << " |\n";
    }
    o << "\n## Rules\n\n";
    for (const Rule* r : Rules()) {
        std::string e = Explain(*r);
        // One level down inside the page.
        std::string page;
        std::istringstream in(e);
        std::string line;
        bool code = false;
        while (std::getline(in, line)) {
            if (line.rfind("```", 0) == 0) code = !code;
            if (!code && line.rfind("#", 0) == 0) line = "#" + line;
            page += line + "\n";
        }
        o << page;
    }
    return o.str();
}

}  // namespace cabsim::lint
