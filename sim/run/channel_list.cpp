/*
 * Turns a text selection of channels into sorted channel numbers, then prints those channels as
 * extra CSV columns. Panel and sound share one number range, with sound shifted up by kSoundBase,
 * and Append undoes that shift to pick the array to read. Header and Append walk the same list,
 * which keeps titles and values aligned.
 */
#include "sim/run/channel_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace cabsim {

namespace {

using namespace cabsignal;

// The whole text has to be one number: empty text, trailing characters and values too large for an
// int all fail.
bool ParseInt(std::string_view s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

bool ParseChannelList(const std::string& text, std::vector<int>& out, std::string& error) {
    out.clear();
    if (text == "all") {
        for (int c = 0; c < kChannelSlots; ++c) out.push_back(c);
        return true;
    }
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t colon = item.find(':');
        const std::string_view array = item.substr(0, colon);
        int base = -1;
        if (array == "panel") base = 0;
        if (array == "sound") base = kSoundBase;
        int lo = 0, hi = kChannelCount - 1;
        bool ok = base >= 0;
        if (ok && colon != std::string_view::npos) {
            const std::string_view range = item.substr(colon + 1);
            const size_t dash = range.find('-');
            // A single number is a range of one. In "200-205" the dash splits lo 200 from hi 205;
            // a leading dash leaves lo empty, so negative numbers fail.
            ok = dash == std::string_view::npos ? ParseInt(range, lo) && (hi = lo, true)
                                                : ParseInt(range.substr(0, dash), lo) && ParseInt(range.substr(dash + 1), hi);
            ok = ok && lo >= 0 && lo <= hi && hi < kChannelCount;
        }
        if (!ok) {
            error = "'" + std::string(item) +
                    "': expected all, or a comma-separated list of panel:N, panel:N-M, sound:N or sound:N-M with N and M "
                    "from 0 to 255";
            // Items before the faulty one are still in out here.
            return false;
        }
        for (int c = lo; c <= hi; ++c) out.push_back(base + c);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    // unique drops only neighbouring duplicates, so the sort comes first: panel:3,panel:1-3 gives
    // 1, 2, 3.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

ChannelColumns::ChannelColumns(std::vector<int> channels) : channels_(std::move(channels)) {
    cells_.resize(channels_.size());
    // Value and text start out agreeing on 0, so Append can trust the text from its first call.
    for (Cell& c : cells_) {
        c.value = 0;
        c.length = 1;
        c.text[0] = '0';
    }
}

std::string ChannelColumns::Header() const {
    std::string h;
    for (int c : channels_) h += "," + ChannelColumn(c);
    return h;
}

size_t ChannelColumns::Append(const int32_t* panel, const int32_t* sound, char* out) {
    char* p = out;
    for (size_t i = 0; i < channels_.size(); ++i) {
        const int ch = channels_[i];
        const int32_t v = ch < kSoundBase ? panel[ch] : sound[ch - kSoundBase];
        Cell& c = cells_[i];
        if (v != c.value) {
            c.value = v;
            c.length = static_cast<uint8_t>(std::to_chars(c.text, c.text + sizeof c.text, v).ptr - c.text);
        }
        *p++ = ',';
        // The copy may write past the value's length, and the next column overwrites the excess.
        // The comma and 11 bytes fit the 12 per column that MaxLength allows, and 11 characters
        // hold even -2147483648.
        std::memcpy(p, c.text, sizeof c.text);  // fixed size: one move, the length says what counts
        p += c.length;
    }
    return static_cast<size_t>(p - out);
}

}  // namespace cabsim
