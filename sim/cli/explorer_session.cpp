/*
 * Chooses a path by the arguments: a usage text for none, a run with an added --out for a single
 * existing file that is not a command name, Dispatch for the rest. Each path then reaches the key
 * prompt, and its exit status is returned after the key.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/host/platform.h"

namespace cabsim {

int ExplorerSession(int argc, char** argv, void (*waitForKey)()) {
    int rc = kExitOk;
    std::error_code ec;
    if (argc == 1) {
        std::printf(
            "cabsim %s runs a scenario through the cabsignal plug-in and reports what the cab did.\n\n"
            "It is a command-line program. Open a command prompt in this folder (type cmd into\n"
            "Explorer's address bar and press Enter) and type, for example:\n\n"
            "  cabsim scenarios\\demo.toml --out results\n\n"
            "or drop a scenario file (.toml) onto cabsim.exe: it runs it and writes the report beside it.\n"
            "cabsim --help lists every option; docs\\index.html is the manual.\n\n%s",
            CABSIM_VERSION, CommandList().c_str());
    } else if (argc == 2 && FindCommand(argv[1]) == nullptr && std::filesystem::is_regular_file(PathOf(argv[1]), ec)) {
        // A dropped file: its report and trace beside it, where the user will look.
        std::string folder = Utf8Of(PathOf(argv[1]).parent_path());
        // parent_path is empty for a bare file name such as demo.toml; the current directory then
        // stands in.
        if (folder.empty()) folder = ".";
        std::string out = "--out";
        // These pointers reach into out and folder, so both strings must outlive the RunCommand
        // call.
        std::vector<char*> args = {argv[0], argv[1], out.data(), folder.data()};
        rc = RunCommand(static_cast<int>(args.size()), args.data());
    } else {
        rc = Dispatch(argc, argv);
    }
    std::fflush(stdout);
    std::printf("\nPress a key to close this window.\n");
    // Without this flush the prompt could sit in the buffer while the program waits.
    std::fflush(stdout);
    waitForKey();
    return rc;
}

}  // namespace cabsim
