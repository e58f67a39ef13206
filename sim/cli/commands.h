// cabsim's commands. Each takes the whole command line (argv[0] is the program, then the
// command's own arguments) and returns the process exit status.
#pragma once

namespace cabsim {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // an expectation, check or rule failed
inline constexpr int kExitInvalid = 2;  // invalid input, usage or I/O error
// 3 (kExitLibraryFault, sim/host/guard.h): the library crashed, hung or ended the process.

// cabsim SCENARIO [options]: run a scenario.
int RunCommand(int argc, char** argv);

}  // namespace cabsim
