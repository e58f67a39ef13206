/*
 * Builds one table describing the channels from the macro lists of the channel header, and answers
 * lookups of column titles and value names from it. The table is filled in the order panel,
 * windshield, sound, so it is searched from the front rather than indexed by channel number.
 * Channels without an entry still get a column title made from their array letter and index.
 * ChannelName works from the macro lists directly and takes an index within one array, where the
 * other lookups take the combined channel number.
 */
#include "sim/run/channel_table.h"

#include <algorithm>
#include <cctype>

namespace cabsim {

namespace {

using namespace cabsignal;

// kPanelPermitPointer -> permit_pointer, kSoundDvs -> dvs.
std::string Snake(const char* constant, size_t prefix) {
    std::string out;
    for (const char* p = constant + prefix; *p != '\0'; ++p) {
        // isupper and tolower are undefined for negative values, which a plain char can hold.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c) != 0) {
            // Each capital after the first starts a new word, so a run of capitals such as ABC
            // would become a_b_c.
            if (!out.empty()) out += '_';
            out += static_cast<char>(std::tolower(c));
        } else {
            out += *p;
        }
    }
    return out;
}

std::vector<ChannelInfo> BuildTable() {
    struct Row {
        const char* name;
        int index;
        const char* values;
        const char* meaning;
    };
    struct Drawing {
        const char* kind;
        const char* group;
        const char* names;
    };
#define CABSIM_ROW(name, index, values, meaning) Row{#name, index, values, meaning},
#define CABSIM_DRAW(name, kind, group, names) Drawing{kind, group, names},
    // Rows and drawings are separate lists paired by position, so an entry added to one needs its
    // partner at the same place in the other.
    const Row panel[] = {CABSIGNAL_PANEL_CHANNELS(CABSIM_ROW)};
    const Drawing panelDrawing[] = {CABSIGNAL_PANEL_DRAWING(CABSIM_DRAW)};
    const Row sound[] = {CABSIGNAL_SOUND_CHANNELS(CABSIM_ROW)};
    const Drawing soundDrawing[] = {CABSIGNAL_SOUND_DRAWING(CABSIM_DRAW)};
#undef CABSIM_ROW
#undef CABSIM_DRAW
    std::vector<ChannelInfo> t;
    // A named channel: its column is the array's letter, its index and its constant's name without
    // its kPanel or kSound.
    auto addNamed = [&t](const Row& row, const Drawing& drawing, int base, char array) {
        ChannelInfo c;
        c.channel = base + row.index;
        // The 6 skips kPanel or kSound, which are equally long; kPanelPermitPointer at index 7
        // would give p7_permit_pointer.
        c.column = array + std::to_string(row.index) + "_" + Snake(row.name, 6);
        c.constant = row.name;
        c.meaning = row.meaning;
        c.values = row.values;
        c.kind = drawing.kind;
        c.group = drawing.group;
        c.names = drawing.names;
        t.push_back(c);
    };
    for (size_t i = 0; i < std::size(panel); ++i) addNamed(panel[i], panelDrawing[i], 0, 'p');
    // The windshield's channels: every cell of a range that no constant already names.
    auto named = [&](int ch) {
        // This also finds windshield cells added earlier, so where two ranges overlap the first
        // one keeps the cell.
        return std::any_of(t.begin(), t.end(), [&](const ChannelInfo& c) { return c.channel == ch; });
    };
#define CABSIM_WINDSHIELD(first_, count_, kind_, group_, meaning_, names_)           \
    for (int ch = first_; ch < (first_) + (count_); ++ch) {                             \
        if (named(ch)) continue;                                                        \
        ChannelInfo c;                                                                  \
        c.channel = ch;                                                                 \
        c.column = "p" + std::to_string(ch) + "_" + ((count_) == 1 ? kind_ : "drop");   \
        c.meaning = meaning_;                                                           \
        c.kind = kind_;                                                                 \
        c.group = group_;                                                               \
        c.names = names_;                                                               \
        t.push_back(c);                                                                 \
    }
    // Has to follow the named panel channels, since the check for taken cells sees only what is
    // already in the table.
    CABSIGNAL_WINDSHIELD_DRAWING(CABSIM_WINDSHIELD)
#undef CABSIM_WINDSHIELD
    for (size_t i = 0; i < std::size(sound); ++i) addNamed(sound[i], soundDrawing[i], kSoundBase, 's');
    return t;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<ChannelInfo>& ChannelTable() {
    static const std::vector<ChannelInfo> table = BuildTable();
    return table;
}

std::string ValueName(int channel, int32_t value) {
    for (const ChannelInfo& c : ChannelTable()) {
        if (c.channel != channel) continue;
        // The equals sign is part of the match, so that 1 does not match an entry for 10.
        const std::string code = std::to_string(value) + "=";
        // With names "0=off;1=on" and value 1, the first entry fails, six characters are removed,
        // and "1=on" yields "on". A value without an entry falls through to the empty string.
        for (std::string_view names = c.names; !names.empty();) {
            const size_t end = std::min(names.find(';'), names.size());
            const std::string_view entry = names.substr(0, end);
            if (entry.starts_with(code)) return std::string(entry.substr(code.size()));
            // The last entry has no semicolon after it; the min keeps the removal within the text
            // and ends the loop.
            names.remove_prefix(std::min(end + 1, names.size()));
        }
    }
    return "";
}

std::string ChannelColumn(int channel) {
    for (const ChannelInfo& c : ChannelTable())
        if (c.channel == channel) return c.column;
    // Channel kSoundBase + 3 without an entry becomes s3.
    return channel < kSoundBase ? "p" + std::to_string(channel) : "s" + std::to_string(channel - kSoundBase);
}

std::string ChannelName(bool panel, int index) {
    const char* meaning = nullptr;
// Expands to one comparison per listed channel; an index that matches none leaves meaning null,
// and the name then has no parentheses.
#define CABSIM_CHANNEL_MEANING(name, i, values, text) \
    if (index == (i)) meaning = text;
    if (panel) {
        CABSIGNAL_PANEL_CHANNELS(CABSIM_CHANNEL_MEANING)
    } else {
        CABSIGNAL_SOUND_CHANNELS(CABSIM_CHANNEL_MEANING)
    }
#undef CABSIM_CHANNEL_MEANING
    std::string s = std::string(panel ? "panel " : "sound ") + std::to_string(index);
    if (meaning != nullptr) s += std::string(" (") + meaning + ")";
    return s;
}

// The form is the one ParseChannelList reads, so a label can be used as a channel selection.
std::string ChannelLabel(int channel) {
    return channel < kSoundBase ? "panel:" + std::to_string(channel) : "sound:" + std::to_string(channel - kSoundBase);
}

}  // namespace cabsim
