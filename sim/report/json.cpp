#include "sim/report/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {

void AppendU4(std::string& out, unsigned v) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    out += kHex[(v >> 12) & 15];
    out += kHex[(v >> 8) & 15];
    out += kHex[(v >> 4) & 15];
    out += kHex[v & 15];
}

// Writes the character at s[i] escaped if a page's script element or HTML text could read it as
// markup (< > & DEL) or as the end of a line (U+2028 and U+2029, E2 80 A8/A9, in older script
// engines), and moves `i` to its last byte; false, writing nothing, for any other character.
bool AppendInert(std::string& out, std::string_view s, size_t& i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u == '<' || u == '>' || u == '&' || u == 0x7f) {
        AppendU4(out, u);
        return true;
    }
    if (u == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9)) {
        AppendU4(out, 0x2000u | (static_cast<unsigned char>(s[i + 2]) - 0x80u));
        i += 2;
        return true;
    }
    return false;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 || u == '"' || u == '\\') AppendU4(out, u);
        else if (!AppendInert(out, s, i)) out += s[i];
    }
    out += '"';
}

std::string JsonString(std::string_view s) {
    std::string o;
    o.reserve(s.size() + 2);
    AppendJsonString(o, s);
    return o;
}

void JsonWriter::Str(std::string_view s) {
    Sep();
    AppendJsonString(out, s);
}

void JsonWriter::Int(long long v) {
    Sep();
    char b[24];
    out.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
}

void JsonWriter::Num(double v, int digits) {
    Sep();
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char b[48];
    char* end = compat::ToCharsFixed(b, b + sizeof b, v, digits).ptr;
    // A value that rounds to zero is written as zero, whatever its sign: "-0.000" is no number of
    // its own, and a reader comparing texts would take it for a change.
    const char* text = b;
    if (b[0] == '-' && std::all_of(b + 1, end, [](char c) { return c == '0' || c == '.'; })) ++text;
    out.append(text, static_cast<size_t>(end - text));
}

void JsonWriter::Exact(double v) {
    Sep();
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char b[48];
    out.append(b, static_cast<size_t>(compat::ToCharsPrecise(b, b + sizeof b, v, compat::Notation::General, 17).ptr - b));
}

void JsonWriter::Bool(bool v) {
    Sep();
    out += v ? "true" : "false";
}

void JsonWriter::Key(std::string_view k) {
    Str(k);
    out += ':';
    first_ = true;
}

void JsonWriter::Open(char c) {
    Sep();
    out += c;
    first_ = true;
}

void JsonWriter::Close(char c) {
    out += c;
    first_ = false;
}

std::string JsonText(const nlohmann::ordered_json& doc, int indent) {
    return doc.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string PageJson(const nlohmann::ordered_json& doc) {
    const std::string text = JsonText(doc, -1);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Those characters stand only inside strings in a JSON text, so escaping them there keeps
    // every value as it was.
    for (size_t i = 0; i < text.size(); ++i)
        if (!AppendInert(out, text, i)) out += text[i];
    return out;
}

}  // namespace cabsim
