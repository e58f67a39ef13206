// cabsim: the headless host. The first argument picks a command; anything else is a scenario
// to run. Each command parses its own options.
#include <cstring>

#include "sim/cli/commands.h"
#include "sim/host/platform.h"

namespace {

struct Command {
    const char* name;
    int (*main)(int argc, char** argv);
};

// Commands other than the run; `cabsim NAME ...` starts NAME with argv shifted by one.
constexpr Command kCommands[] = {
    {"run", cabsim::RunCommand},
    {"validate", cabsim::ValidateCommand},
    {"__check", cabsim::ValidateChildCommand},
    {"compare", cabsim::CompareCommand},
    {"__replay", cabsim::ReplayChildCommand},
    {"lint", cabsim::LintCommand},
    {"drive", cabsim::DriveCommand},
};

}  // namespace

int main(int argc, char** argv) {
    cabsim::UseUtf8(argc, argv);
    if (argc > 1) {
        for (const Command& c : kCommands)
            if (std::strcmp(argv[1], c.name) == 0) return c.main(argc - 1, argv + 1);
    }
    return cabsim::RunCommand(argc, argv);
}
