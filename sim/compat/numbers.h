// Floating-point numbers as text, and bit patterns, through one door: every build writes and
// reads the same bytes. Most builds use the standard library's own functions; the WebAssembly
// tree's C++ library has neither floating-point to_chars and from_chars nor bit_cast, and there
// these fall back to functions of their own, defined here (never in namespace std).
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <version>

namespace cabsim::compat {

// std::bit_cast, or the compiler's builtin it is made of.
template <class To, class From>
constexpr To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

// `value` with `precision` digits, after the point (fixed) or significant (general), as
// std::to_chars writes it. The fallback: printf's %.*f and %.*g, which the standard defines those
// formats by.
enum class Notation { Fixed, General };
inline std::to_chars_result ToCharsPrecise(char* first, char* last, double value, Notation notation, int precision) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value,
                         notation == Notation::Fixed ? std::chars_format::fixed : std::chars_format::general, precision);
#else
    const int n = std::snprintf(first, static_cast<size_t>(last - first), notation == Notation::Fixed ? "%.*f" : "%.*g",
                                precision, value);
    if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
    return {first + n, std::errc{}};
#endif
}
inline std::to_chars_result ToCharsFixed(char* first, char* last, double value, int precision) {
    return ToCharsPrecise(first, last, value, Notation::Fixed, precision);
}

// A decimal number as std::from_chars reads it (no leading blanks or '+', no hexadecimal).
// The fallback: strtod, once what from_chars refuses is refused first.
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    const std::string text(first, last);
    if (text.empty() || text[0] == '+' || text.find_first_of(" \t\n\r\f\vxX") != std::string::npos)
        return {first, std::errc::invalid_argument};
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    value = v;
    return {first + (end - text.c_str()), std::errc{}};
#endif
}

}  // namespace cabsim::compat
