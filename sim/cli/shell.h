// A word of a command line as the user's shell reads it back, quoted only when it must be: in
// double quotes on Windows (cmd and PowerShell), in single quotes for a POSIX shell. The rerun
// commands cabsim prints go through it; each platform side (sim/host/platform_*.cpp) has its own.
#pragma once

#include <string>

namespace cabsim {

std::string ShellQuote(const std::string& word);

}  // namespace cabsim
