/*
 * Maps the first command-line argument to a command function through one constant table, which
 * also supplies the help listing. Dispatch looks the argument up with FindCommand and falls back
 * to RunCommand when nothing matches, so a bare scenario path needs no command name.
 */
#include "sim/cli/commands.h"

#include <algorithm>
#include <cstring>

namespace cabsim {

namespace {

// `usage` empty: a command cabsim starts itself (a child process), not listed for users.
constexpr Command kCommands[] = {
    {"run", RunCommand, "cabsim [run] SCENARIO [options]", "run a scenario through the library"},
    {"lint", LintCommand, "cabsim lint SCENARIO", "check a route's beacons and stations without running it"},
    {"validate", ValidateCommand, "cabsim validate LIBRARY", "check any plug-in of this interface"},
    {"compare", CompareCommand, "cabsim compare LIB_A LIB_B SCENARIO", "find where two builds first differ"},
    {"replay", ReplayCommand, "cabsim replay LOG [-o TRACE]", "feed a call log to a build, write its trace"},
    {"sweep", SweepCommand, "cabsim sweep SCENARIO --vary FIELD=FROM..TO:STEPS", "run a scenario over a range of its numbers"},
    {"drive", DriveCommand, "cabsim drive SCENARIO --html PAGE", "write a page to drive the train by hand"},
    {"__check", ValidateChildCommand, "", ""},
};

std::string startedAs = "cabsim";

}  // namespace

void SetStartedAs(const char* argv0) {
    // A null or empty argv[0] keeps the current name.
    if (argv0 != nullptr && *argv0 != '\0') startedAs = argv0;
}
const std::string& StartedAs() { return startedAs; }

int Dispatch(int argc, char** argv) {
    if (argc > 1) {
        // The shift puts the command's name in argv[0]: `cabsim lint a.toml` with argc 3 reaches
        // LintCommand as argc 2, {lint, a.toml}.
        if (const Command* c = FindCommand(argv[1])) return c->main(argc - 1, argv + 1);
    }
    return RunCommand(argc, argv);
}

std::span<const Command> Commands() { return kCommands; }

const Command* FindCommand(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(name, c.name) == 0) return &c;
    return nullptr;
}

std::string CommandList() {
    std::string out = "Commands (each has --help):\n";
    for (const Command& c : kCommands) {
        if (*c.usage == '\0') continue;
        std::string line = std::string("  ") + c.usage;
        // Summaries start at column 40, or two spaces after a longer usage: the lint line grows
        // from 22 to 40 characters, the sweep line from 51 to 53.
        line.resize(std::max<size_t>(line.size() + 2, 40), ' ');
        out += line + c.summary + "\n";
    }
    return out;
}

}  // namespace cabsim
