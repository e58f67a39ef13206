// cabsim: the headless host. The first argument picks a command (sim/cli/commands.cpp); anything
// else is a scenario to run. Each command parses its own options.
#include "sim/cli/commands.h"
#include "sim/host/platform.h"
#include "sim/host/process.h"

int main(int argc, char** argv) {
    // A child of another cabsim (a validator's check, a compare's replay, a sweep's variant) ends
    // with it.
    cabsim::EndWithParent();
    cabsim::UseUtf8(argc, argv);
    cabsim::SetStartedAs(argv[0]);
    // From Explorer the window is cabsim's own and closes with it: the session keeps it readable.
    if (cabsim::OwnConsole()) return cabsim::ExplorerSession(argc, argv);
    return cabsim::Dispatch(argc, argv);
}
