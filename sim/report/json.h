// The one JSON writer of cabsim: every JSON text the workbench writes, into a page or into a file,
// is made here, so that strings are escaped one way and numbers are written one way.
//
// Two shapes of input: the pages' data (the report, the drive page), written piece by piece by
// JsonWriter because a run's change log is large; and documents built with nlohmann's model
// (validate, lint, sweep, a run's figures), written by JsonText or, for a page, PageJson.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cabsim {

// `s` as a JSON string literal that is also inert inside a <script> element and an HTML text:
// quotes, backslashes, control characters, < > & and U+2028/U+2029 are all written as \uXXXX.
void AppendJsonString(std::string& out, std::string_view s);
std::string JsonString(std::string_view s);

// A compact JSON value written in order into `out`. Strings as AppendJsonString writes them;
// numbers through std::to_chars, so that every platform writes the same bytes. Each value starts
// with a comma unless it is the first in its array or object, or follows its key.
class JsonWriter {
public:
    std::string out;

    void Str(std::string_view s);
    void Int(long long v);
    // Fixed decimals; NaN and infinities as null; a value that rounds to zero as zero, without a
    // minus ("0.000", never "-0.000"). Trailing zeros are kept: the text is the same everywhere,
    // which is what matters.
    void Num(double v, int digits);
    // Seventeen significant digits, so that the page reads back the very double written.
    void Exact(double v);
    void Bool(bool v);
    void Key(std::string_view k);
    void Open(char c);
    void Close(char c);

    // Key and value in one.
    void Field(std::string_view k, std::string_view v) { Key(k), Str(v); }
    void Field(std::string_view k, const char* v) { Key(k), Str(v); }  // not the bool overload
    void Field(std::string_view k, const std::string& v) { Key(k), Str(v); }
    void Field(std::string_view k, long long v) { Key(k), Int(v); }
    void Field(std::string_view k, int v) { Key(k), Int(v); }
    void Field(std::string_view k, double v, int digits) { Key(k), Num(v, digits); }
    void Field(std::string_view k, bool v) { Key(k), Bool(v); }

    // `key`: [each(x) for every x of v, a vector or a log].
    template <typename C, typename F>
    void Array(std::string_view key, const C& v, F each) {
        Key(key);
        Open('[');
        for (const auto& x : v) each(x);
        Close(']');
    }

private:
    void Sep() {
        if (!first_) out += ',';
        first_ = false;
    }
    bool first_ = true;
};

// A document as text for a file or a terminal: indented by `indent` spaces a level, any byte that
// is not UTF-8 (a library's path may hold such) written as U+FFFD rather than refused.
std::string JsonText(const nlohmann::ordered_json& doc, int indent);

// A document as data inside a page: compact, and inert there as AppendJsonString's strings are
// (< > & U+2028 U+2029 and DEL escaped wherever they occur, which is only inside strings).
std::string PageJson(const nlohmann::ordered_json& doc);

}  // namespace cabsim
