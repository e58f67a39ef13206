// Checks on a scenario's raw text that come before the TOML parser sees it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cabsim {

// TOML allows non-ASCII characters only inside strings and comments. The parser cabsim builds
// on (toml++ 3.3) reaches undefined behaviour when it meets some of them elsewhere, so such a
// character is found first: returns false with its line and column (1-based, in bytes).
bool AsciiOutsideStrings(std::string_view text, size_t& line, size_t& column);

// The parser recurses once for each part of a dotted key and each level of nested arrays or
// inline tables, and a few hundred thousand of them overflow the stack. No scenario needs more
// than a handful: beyond kMaxTomlDepth, returns false with where and what.
inline constexpr size_t kMaxTomlDepth = 64;
bool WithinTomlDepth(std::string_view text, size_t& line, size_t& column, std::string& what);

}  // namespace cabsim
