// cabsim: the headless host. The first argument picks a command (sim/cli/commands.cpp); anything
// else is a scenario to run. Each command parses its own options.
#include "sim/cli/commands.h"
#include "sim/host/platform.h"

int main(int argc, char** argv) {
    cabsim::UseUtf8(argc, argv);
    cabsim::SetStartedAs(argv[0]);
    if (argc > 1) {
        if (const cabsim::Command* c = cabsim::FindCommand(argv[1])) return c->main(argc - 1, argv + 1);
    }
    return cabsim::RunCommand(argc, argv);
}
