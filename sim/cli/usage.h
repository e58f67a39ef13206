// Reading a command's arguments with CLI11, with cabsim's exit statuses: --help and --version 0,
// every usage error 2 (CLI11's own codes, 105 to 113, mean nothing to a script or a user), and
// `/?`, which Windows users type for help, is --help.
#pragma once

#include <CLI/CLI.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "sim/cli/commands.h"
#include "sim/host/guard.h"

namespace cabsim {

// -1 when the arguments were read and the command goes on; else the status to exit with (the
// message or the help already printed).
inline int ParseArguments(CLI::App& app, int argc, char** argv) {
    if (app.get_name().empty()) app.name(argv[0]);  // the program as it was started, for the usage line
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; --i) args.emplace_back(std::strcmp(argv[i], "/?") == 0 ? "--help" : argv[i]);
    try {
        app.parse(args);  // CLI11 takes the arguments last first
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitInvalid;
    }
    return -1;
}

// --call-timeout: how long one call into the library may take before the guard takes it for a
// hang (sim/host/guard.h), the same option and default for every command that calls the library.
// `ends` says what a hung call ends: "the run", "the check".
inline CLI::Option* AddCallTimeout(CLI::App& app, double& seconds, const std::string& ends) {
    seconds = kDefaultCallTimeout;
    return app
        .add_option("--call-timeout", seconds,
                    "seconds one call into the library may take before " + ends +
                        " ends as a library fault (0: no limit)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0));
}

}  // namespace cabsim
