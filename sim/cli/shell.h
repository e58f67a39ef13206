// A word of a command line as a POSIX shell reads it back: left bare when it is plain, else in
// single quotes. The rerun commands cabsim prints go through it.
#pragma once

#include <string>

namespace cabsim {

inline std::string ShellQuote(const std::string& s) {
    if (!s.empty() && s.find_first_of(" '\"\\$`*?[]{}()<>|&;#~!\t\n") == std::string::npos) return s;
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace cabsim
