// Every code point beyond ASCII (U+0080 to U+10FFFF, surrogates aside) at each place where the
// TOML reader asks "whitespace, or the end of a value?". The packaged toml++ answered that with
// undefined behaviour for whole blocks of code points; in the sanitizer build any such answer
// stops the test. Text only a string may hold is refused with the line and column of the
// character; inside a multi-line string, after a line-ending backslash, every character is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/scenario/scenario.h"

namespace cabsim {
namespace {

constexpr char32_t kFirst = 0x80, kLast = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
    auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
    }
}

std::string Hex(char32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "U+%04X", static_cast<unsigned>(c));
    return b;
}

// A place in a document; '@' marks where the code point goes. The line before it makes the
// reported line count.
struct Place {
    const char* name;
    const char* line;
};

constexpr Place kOutsideStrings[] = {
    {"AfterAnInteger", "a = 1@"},
    {"AfterAFloat", "a = 1.5@"},
    {"AfterABoolean", "a = true@"},
    {"AfterADate", "a = 1979-05-27@"},
    {"AfterAString", "a = \"s\"@"},
    {"AfterAKey", "a@ = 1"},
    {"InsideAnArray", "a = [1@, 2]"},
    {"InsideAnInlineTable", "a = {b = 1@}"},
    {"AfterATableHeader", "[t]@"},
};

class CodePointOutsideAString : public testing::TestWithParam<Place> {};

TEST_P(CodePointOutsideAString, IsRefusedWithItsLineAndColumn) {
    const std::string_view line = GetParam().line;
    const size_t at = line.find('@');
    const std::string head = "name = \"walk\"\n" + std::string(line.substr(0, at));
    const std::string tail = std::string(line.substr(at + 1)) + "\n";
    // Columns count characters, so the code point's column is that of the '@'.
    const std::string where = "walk.toml:2:" + std::to_string(at + 1) + ": not valid TOML: ";
    int wrong = 0;
    for (char32_t c = kFirst; c <= kLast && wrong < 5; ++c) {
        if (IsSurrogate(c)) continue;
        std::string text = head;
        AppendUtf8(text, c);
        text += tail;
        try {
            ReadScenarioText(text, "walk.toml");
            ADD_FAILURE() << Hex(c) << " was read";
            ++wrong;
        } catch (const ScenarioError& e) {
            if (std::string_view(e.what()).substr(0, where.size()) != where) {
                ADD_FAILURE() << Hex(c) << ": " << e.what();
                ++wrong;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, CodePointOutsideAString, testing::ValuesIn(kOutsideStrings),
                         [](const testing::TestParamInfo<Place>& p) { return std::string(p.param.name); });

// The Unicode horizontal spaces, which the parser trims after a line-ending backslash as it does
// spaces and tabs; every other character is kept.
bool TrimmedAfterBackslash(char32_t c) {
    return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// One scenario whose description holds every code point, each first on a line after a
// line-ending backslash: read whole, with each character where it was written.
TEST(CodePointAfterALineEndingBackslash, IsReadIntoTheString) {
    std::string text = "name = \"walk\"\ndescription = \"\"\"\\\n";
    std::string expected;
    std::vector<std::pair<size_t, char32_t>> kept;  // where in the description each character starts
    for (char32_t c = kFirst; c <= kLast; ++c) {
        if (IsSurrogate(c)) continue;
        AppendUtf8(text, c);
        text += "\\\n";
        if (!TrimmedAfterBackslash(c)) kept.emplace_back(expected.size(), c), AppendUtf8(expected, c);
    }
    text +=
        "\"\"\"\n"
        "[run]\nstart_position = 0.0\nend_time = 1\n"
        "[vehicle]\nbrake_notches = 1\npower_notches = 1\nbrake_decel = [1.0]\nemergency_decel = 1.25\n"
        "brake_pressure = [1000]\nemergency_pressure = 2000\n"
        "[vehicle.traction]\nspeeds = [0]\nnotches = [[0.5]]\n"
        "[route]\nsignal = 6\n"
        "[expect]\nmax_stop_error = 0.5\n";
    Scenario s;
    ASSERT_NO_THROW(s = ReadScenarioText(text, "walk.toml"));
    if (s.description != expected) {
        const auto same = static_cast<size_t>(
            std::mismatch(s.description.begin(), s.description.end(), expected.begin(), expected.end()).first -
            s.description.begin());
        const auto first = std::upper_bound(kept.begin(), kept.end(), std::pair<size_t, char32_t>(same, kLast + 1)) - 1;
        FAIL() << "the description differs from " << Hex(first->second) << " on (" << s.description.size()
               << " bytes read, " << expected.size() << " written)";
    }
}

}  // namespace
}  // namespace cabsim
