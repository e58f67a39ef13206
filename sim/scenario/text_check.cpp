#include "sim/scenario/text_check.h"

namespace cabsim {

bool AsciiOutsideStrings(std::string_view text, size_t& line, size_t& column) {
    size_t lineStart = 0;
    line = 1;
    auto at = [&](size_t i, std::string_view s) { return text.substr(i, s.size()) == s; };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (at(i, "\"\"\"") || at(i, "'''")) {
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
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (c == '"' && text[i] == '\\') ++i;
            if (i < text.size() && text[i] == c) ++i;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            column = i - lineStart + 1;
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

}  // namespace cabsim
