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

bool AsciiOutsideStrings(std::string_view text, size_t& line, size_t& column) {
    return OutsideStrings(text, [&](size_t i, size_t l, size_t c) {
        if (static_cast<unsigned char>(text[i]) < 0x80) return true;
        line = l;
        column = c;
        return false;
    });
}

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

}  // namespace cabsim
