#include "sim/report/json.h"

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

// U+2028 and U+2029 (E2 80 A8/A9) end a line in older script engines.
bool LineSeparatorAt(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9);
}

// What a page's script element or HTML text could read as markup: escaped in every string.
bool MarkupByte(unsigned char u) { return u == '<' || u == '>' || u == '&' || u == 0x7f; }


}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 || u == '"' || u == '\\' || MarkupByte(u)) {
            AppendU4(out, u);
        } else if (LineSeparatorAt(s, i)) {
            AppendU4(out, 0x2000u | (static_cast<unsigned char>(s[i + 2]) - 0x80u));
            i += 2;
        } else {
            out += s[i];
        }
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
    if (v == 0.0) v = 0.0;  // no "-0.0"
    char b[48];
    out.append(b, static_cast<size_t>(compat::ToCharsFixed(b, b + sizeof b, v, digits).ptr - b));
}

void JsonWriter::Exact(double v) {
    Sep();
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char b[48];
    out.append(b, static_cast<size_t>(compat::ToCharsGeneral(b, b + sizeof b, v, 17).ptr - b));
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
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (MarkupByte(u)) {
            AppendU4(out, u);
        } else if (LineSeparatorAt(text, i)) {
            AppendU4(out, 0x2000u | (static_cast<unsigned char>(text[i + 2]) - 0x80u));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace cabsim
