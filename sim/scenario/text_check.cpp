#include "sim/scenario/text_check.h"

namespace cabsim {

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
