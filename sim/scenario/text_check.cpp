#include "sim/scenario/text_check.h"

#include <vector>

namespace cabsim {

namespace {

// Calls `each(i, line, column)` for every character of `text` outside strings and comments (line
// and column 1-based, in bytes); stops early, returning false, when `each` does.
template <class F>
bool OutsideStrings(std::string_view text, F each) {
    size_t lineStart = 0, line = 1;
    auto at = [&](size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
    // A quote opens a string only where a key or a value may start. Inside a bare token (such as
    // `0\"`) the parser reads on to the end of the token, and so over what follows the quote.
    auto opens = [&](size_t i) {
        if (i == 0) return true;
        const char p = text[i - 1];
        return p == ' ' || p == '\t' || p == '\n' || p == '\r' || p == '=' || p == '[' || p == '{' || p == ',' ||
               p == '.';
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if ((at(i, "\"\"\"") || at(i, "'''")) && opens(i)) {
            // A multi-line string: up to the closing triple (escapes only in the basic kind).
            const std::string_view close = text.substr(i, 3);
            const bool basic = c == '"';
            for (i += 3; i < text.size() && !at(i, close); ++i) {
                if (basic && text[i] == '\\') ++i;
                if (i < text.size() && text[i] == '\n') ++line, lineStart = i + 1;
            }
            // Up to two more quotes may end the content right before the closing triple.
            i += 3;
            while (i < text.size() && text[i] == c) ++i;
        } else if ((c == '"' || c == '\'') && opens(i)) {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (c == '"' && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
            if (i < text.size() && text[i] == c) ++i;
        } else {
            if (!each(i, line, i - lineStart + 1)) return false;
            if (c == '\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
        }
    }
    return true;
}

}  // namespace

bool WithinTomlDepth(std::string_view text, size_t& line, size_t& column, std::string& what) {
    // Where the reader is: a key (at a line's start, or after '{' or ',' in an inline table), a
    // table header, or a value; and the arrays and inline tables it is inside.
    enum class At { Key, Header, Value } at = At::Key;
    std::vector<char> open;
    size_t parts = 1;
    return OutsideStrings(text, [&](size_t i, size_t l, size_t c) {
        auto fail = [&](const std::string& why) {
            line = l;
            column = c;
            what = why;
            return false;
        };
        switch (text[i]) {
            case '\n':
                if (open.empty()) at = At::Key, parts = 1;
                break;
            case '[':
                if (at == At::Key && open.empty()) {
                    at = At::Header;
                    parts = 1;
                } else if (at == At::Value) {
                    open.push_back('[');
                }
                break;
            case ']':
                if (at == At::Header) at = At::Value;
                else if (!open.empty() && open.back() == '[') open.pop_back();
                break;
            case '{':
                if (at == At::Value) {
                    open.push_back('{');
                    at = At::Key;
                    parts = 1;
                }
                break;
            case '}':
                if (!open.empty() && open.back() == '{') open.pop_back();
                at = At::Value;
                break;
            case ',':
                if (!open.empty() && open.back() == '{') at = At::Key, parts = 1;
                break;
            case '=':
                if (at == At::Key) at = At::Value;
                break;
            case '.':
                if ((at == At::Key || at == At::Header) && ++parts > kMaxTomlDepth)
                    return fail("a key or table name of more than " + std::to_string(kMaxTomlDepth) + " parts");
                break;
            default: break;
        }
        if (open.size() > kMaxTomlDepth) return fail("arrays or inline tables nested more than " + std::to_string(kMaxTomlDepth) + " deep");
        return true;
    });
}

std::string_view WithoutWindowsMarks(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    return text;
}

bool IsUtf16(std::string_view text) {
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
    // Without a mark: an ASCII character and a zero byte, in either order, at the start.
    return text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
}

bool PlainUtf8(std::string_view text, size_t& line, size_t& column, size_t& at) {
    line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        bool ok = true;
        if (c < 0x80) {
            ok = (c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r';
        } else {
            // The length the lead byte announces, the continuation bytes, and the shortest form
            // (no overlong encodings, no surrogates, nothing beyond U+10FFFF).
            length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            ok = length != 0 && i + length <= text.size();
            for (size_t k = 1; ok && k < length; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (ok && length > 2) {
                const auto d = static_cast<unsigned char>(text[i + 1]);
                ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) && !(c == 0xF0 && d < 0x90) &&
                     !(c == 0xF4 && d >= 0x90);
            }
        }
        if (!ok) {
            column = i - lineStart + 1;
            at = i;
            return false;
        }
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        }
        i += length;
    }
    return true;
}

}  // namespace cabsim
