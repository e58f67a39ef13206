// cabsim's commands. Each takes the whole command line (argv[0] is the program, then the
// command's own arguments) and returns the process exit status.
#pragma once

namespace cabsim {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // an expectation, check or rule failed
inline constexpr int kExitInvalid = 2;  // invalid input, usage or I/O error

// cabsim SCENARIO [options]: run a scenario.
int RunCommand(int argc, char** argv);
// cabsim drive SCENARIO --html PAGE: write a page in which a person drives the scenario's train.
int DriveCommand(int argc, char** argv);

}  // namespace cabsim
