// `cabsim lint SCENARIO`: checks the route and stations of a scenario against what the
// protection and the ATO do with them, without running the library.
// Exit status: 0 no findings, 1 findings, 2 invalid scenario or command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/cli/commands.h"
#include "sim/cli/lint_formats.h"
#include "sim/cli/usage.h"
#include "sim/cli/lint_options.h"
#include "sim/cli/output.h"
#include "sim/lint/render.h"
#include "sim/report/json.h"
#include "sim/scenario/scenario.h"

namespace cabsim {

// Scans argv itself because CLI11 gathers --deny and --allow into two separate lists, which loses
// the order between them. With `--allow all --deny X` the two Set calls must run in that order for
// X to end up denied. It runs after ParseArguments, so malformed options have been reported by
// then. On a bad name, levels set by earlier options stay in `settings`.
bool CollectLintLevels(int argc, char** argv, lint::Settings& settings, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], what;
        lint::Level level;
        if (a == "--deny" || a == "--allow") {
            if (i + 1 >= argc) break;  // CLI11 reports the missing value
            level = a == "--deny" ? lint::Level::Deny : lint::Level::Allow;
            // Stepping past the value keeps the next round from reading it as an option.
            what = argv[++i];
        } else if (a.rfind("--deny=", 0) == 0 || a.rfind("--allow=", 0) == 0) {
            // a[2] is the first letter after the two dashes, 'd' for --deny= and 'a' for --allow=.
            level = a[2] == 'd' ? lint::Level::Deny : lint::Level::Allow;
            // `--deny=X` gives "X"; `--deny=` gives an empty name, which goes to Set like any
            // other.
            what = a.substr(a.find('=') + 1);
        } else {
            continue;
        }
        if (!settings.Set(what, level)) {
            error = "'" + what + "' names no rule or group (cabsim lint --list shows them)";
            return false;
        }
    }
    return true;
}

// Runs in stages that can each end the command: parse, print rule texts, read the scenario, settle
// the levels, check, write. Returning early after the outputs are opened needs no cleanup here,
// since the OutputSet destructor abandons what was not committed.
int LintCommand(int argc, char** argv) {
    CLI::App app{"Checks a scenario's beacons and stations against what the protection and the ATO do with "
                 "them, without running the library. Exit status: 0 no findings, 1 findings, 2 invalid input."};
    app.name("cabsim lint");
    std::string scenarioPath, explain, format = "text", outputPath;
    // These lists let CLI11 accept the options and show them in the help; the levels themselves
    // come from CollectLintLevels.
    std::vector<std::string> deny, allow;
    bool list = false, docs = false;
    app.add_option("scenario", scenarioPath, "scenario file (TOML)");
    // Without allow_extra_args(false) a vector option would go on taking words, and `--deny RULE
    // route.toml` would swallow the scenario path as a second rule.
    app.add_option("--deny", deny, "make RULE (id, name, group or all) an error")->type_name("RULE")->allow_extra_args(false);
    app.add_option("--allow", allow, "do not check RULE (id, name, group or all)")->type_name("RULE")->allow_extra_args(false);
    app.add_option("--explain", explain, "print what rule ID checks and why")->type_name("ID");
    app.add_option("--format", format,
                   "text: compiler-style lines (the default); sarif: SARIF 2.1.0 for code-scanning views; json: one document")
        ->check(CLI::IsMember({"text", "sarif", "json"}))
        ->capture_default_str();
    app.add_option("-o,--output", outputPath, "write the findings to this file instead of standard output");
    app.add_flag("--list", list, "list the rules");
    app.add_flag("--docs", docs, "print docs/lint.md, generated from the rules");
    // A negative result means carry on; zero or more is the exit status to return at once.
    if (const int rc = ParseArguments(app, argc, argv); rc >= 0) return rc;
    if (list) {
        std::fputs(lint::RuleList().c_str(), stdout);
        return kExitOk;
    }
    if (docs) {
        std::fputs(lint::DocsPage().c_str(), stdout);
        return kExitOk;
    }
    if (!explain.empty()) {
        const lint::Rule* r = lint::FindRule(explain);
        if (r == nullptr) {
            std::fprintf(stderr, "cabsim lint: '%s' names no rule (cabsim lint --list shows them)\n", explain.c_str());
            return kExitInvalid;
        }
        std::fputs(lint::Explain(*r).c_str(), stdout);
        return kExitOk;
    }
    // The scenario is checked here instead of being marked required in CLI11, because --list,
    // --docs and --explain work without one.
    if (scenarioPath.empty()) {
        std::fprintf(stderr, "cabsim lint: a scenario file is required\nRun with --help for more information.\n");
        return kExitInvalid;
    }
    Scenario s;
    try {
        s = ReadScenario(scenarioPath);
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "cabsim: %s\n", e.what());
        return kExitInvalid;
    }
    // The scenario's own levels go in first and the command line's second, into the same settings,
    // so the command line has the last word.
    lint::Settings settings;
    std::string error;
    if (!lint::ApplyScenario(s, settings, error)) {
        std::fprintf(stderr, "cabsim: %s\n", error.c_str());
        return kExitInvalid;
    }
    if (!CollectLintLevels(argc, argv, settings, error)) {
        std::fprintf(stderr, "cabsim lint: %s\n", error.c_str());
        return kExitInvalid;
    }
    const std::vector<lint::Finding> findings = lint::Check(s, settings);
    OutputSet outputs;
    std::FILE* out = stdout;
    if (!outputPath.empty()) {
        // A rough size for the free-space check, not a limit: 10 findings give 65536 + 10240 =
        // 75776 bytes.
        outputs.Add(outputPath, "--output", 65536 + 1024 * findings.size());
        // Check must come before Open, as it creates nothing. The scenario is passed as an input
        // so that -o cannot name the file being linted.
        if (!outputs.Check({{scenarioPath, "scenario"}}, error) || !outputs.Open(error)) {
            std::fprintf(stderr, "cabsim lint: %s\n", error.c_str());
            return kExitInvalid;
        }
        out = outputs.File(0);
    }
    if (format == "text") {
        lint::PrintFindings(out, findings, settings);
    } else {
        const std::string text = JsonText(format == "sarif" ? LintSarif(findings, settings) : LintJson(findings, settings), 2) + "\n";
        std::fputs(text.c_str(), out);
    }
    // Pushes buffered findings out before the tally goes to stderr, so the two appear in order on
    // a shared terminal.
    std::fflush(out);
    if (!outputPath.empty() && !outputs.Commit(error)) {
        std::fprintf(stderr, "cabsim lint: %s\n", error.c_str());
        return kExitInvalid;
    }
    // The level of a finding plays no part here: a single warning gives the same exit status as an
    // error. The output file is already in place by then.
    if (findings.empty()) return kExitOk;
    std::fprintf(stderr, "cabsim lint: %s: %s\n", scenarioPath.c_str(), lint::Tally(findings).c_str());
    return kExitFailed;
}

}  // namespace cabsim
