// cabsim's commands. Each takes the whole command line (argv[0] is the program, then the
// command's own arguments) and returns the process exit status.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sim/host/platform.h"

namespace cabsim {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // an expectation, check or rule failed
inline constexpr int kExitInvalid = 2;  // invalid input, usage or I/O error
// 3 (kExitLibraryFault, sim/host/guard.h): the library crashed, hung or ended the process.

// cabsim SCENARIO [options]: run a scenario.
int RunCommand(int argc, char** argv);
// cabsim validate LIBRARY [options]: the plug-in checks; __check runs one in a child process.
int ValidateCommand(int argc, char** argv);
int ValidateChildCommand(int argc, char** argv);
// cabsim compare LIB_A LIB_B SCENARIO: the first divergence between two builds, each replayed by
// `cabsim replay` in a child process.
int CompareCommand(int argc, char** argv);
// cabsim lint SCENARIO [--deny RULE] [--allow RULE]: check the route without running it.
int LintCommand(int argc, char** argv);
// cabsim replay LOG [-l LIBRARY] [-o TRACE]: a call log fed to a build, its replay trace written.
int ReplayCommand(int argc, char** argv);
// cabsim drive SCENARIO --html PAGE: write a page in which a person drives the scenario's train.
int DriveCommand(int argc, char** argv);

// The whole command line: the first argument picks a command, anything else is a scenario to run.
int Dispatch(int argc, char** argv);

// cabsim started from Explorer, in a console window of its own: with no arguments it says what it
// is and how to use it; given a file (one dropped on it) it runs that scenario with its outputs
// beside it; anything else runs as typed. Then it waits for a key (waitForKey), so the window
// stays readable.
int ExplorerSession(int argc, char** argv, void (*waitForKey)() = WaitForKey);

struct FieldSetting;
// The command that runs SCENARIO alone with these settings, as a user types it.
std::string RerunCommand(const std::string& scenarioPath, const std::string& library,
                         const std::vector<FieldSetting>& settings);

// cabsim sweep SCENARIO --vary FIELD=FROM..TO:STEPS: the scenario over a range of its numbers.
int SweepCommand(int argc, char** argv);

// The command table: `cabsim NAME ...` starts NAME's function with argv shifted by one.
struct Command {
    const char* name;
    int (*main)(int argc, char** argv);
    const char* usage;    // empty for the commands cabsim starts itself in child processes
    const char* summary;
};
std::span<const Command> Commands();
const Command* FindCommand(const char* name);  // nullptr: no such command
// The user's commands, one a line, for --help.
std::string CommandList();

// The program as the user started it (main's argv[0]: "cabsim64", "./cabsim"), for a command
// that a message asks them to type again.
void SetStartedAs(const char* argv0);
const std::string& StartedAs();

}  // namespace cabsim
