// Included before every source of the drive engine. Emscripten's C++ library predates
// std::bit_cast, which cabsim's host code uses to log exact bit patterns; the compiler's own
// builtin gives the same bits.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// Nor has it the floating-point to_chars, which cabsim's CSV writer uses (the drive writes no
// CSV). printf's fixed format with a precision is what the standard defines it by.
#include <charconv>
#include <cstdio>

#if !defined(__cpp_lib_to_chars)
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value, chars_format, int precision) {
    const int n = std::snprintf(first, static_cast<size_t>(last - first), "%.*f", precision, value);
    if (n < 0 || n >= last - first) return {last, errc::value_too_large};
    return {first + n, errc{}};
}
}  // namespace std
#endif

// Nor the floating-point from_chars, which the beacon-table reader uses. strtod reads the same
// decimal grammar once what from_chars refuses (leading blanks or '+', hexadecimal) is refused first.
#include <cstdlib>
#include <string>

#if !defined(__cpp_lib_to_chars)
namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const std::string text(first, last);
    if (text.empty() || text[0] == '+' || text.find_first_of(" \t\n\r\f\vxX") != std::string::npos)
        return {first, errc::invalid_argument};
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    value = v;
    return {first + (end - text.c_str()), errc{}};
}
}  // namespace std
#endif
