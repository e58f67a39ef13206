#include "sim/run/recording.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "sim/compat/numbers.h"

namespace cabsim {

namespace {

using namespace cabsignal;

// kPanelPermitPointer -> permit_pointer, kSoundDvs -> dvs.
std::string Snake(const char* constant, size_t prefix) {
    std::string out;
    for (const char* p = constant + prefix; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c) != 0) {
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
    const Row panel[] = {CABSIGNAL_PANEL_CHANNELS(CABSIM_ROW)};
    const Drawing panelDrawing[] = {CABSIGNAL_PANEL_DRAWING(CABSIM_DRAW)};
    const Row sound[] = {CABSIGNAL_SOUND_CHANNELS(CABSIM_ROW)};
    const Drawing soundDrawing[] = {CABSIGNAL_SOUND_DRAWING(CABSIM_DRAW)};
#undef CABSIM_ROW
#undef CABSIM_DRAW
    std::vector<ChannelInfo> t;
    for (size_t i = 0; i < std::size(panel); ++i) {
        ChannelInfo c;
        c.channel = panel[i].index;
        c.column = "p" + std::to_string(c.channel) + "_" + Snake(panel[i].name, 6);
        c.constant = panel[i].name;
        c.meaning = panel[i].meaning;
        c.values = panel[i].values;
        c.kind = panelDrawing[i].kind;
        c.group = panelDrawing[i].group;
        c.names = panelDrawing[i].names;
        t.push_back(c);
    }
    // The windshield's channels: every cell of a range that no constant already names.
    auto named = [&](int ch) {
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
    CABSIGNAL_WINDSHIELD_DRAWING(CABSIM_WINDSHIELD)
#undef CABSIM_WINDSHIELD
    for (size_t i = 0; i < std::size(sound); ++i) {
        ChannelInfo c;
        c.channel = kSoundBase + sound[i].index;
        c.column = "s" + std::to_string(sound[i].index) + "_" + Snake(sound[i].name, 6);
        c.constant = sound[i].name;
        c.meaning = sound[i].meaning;
        c.values = sound[i].values;
        c.kind = soundDrawing[i].kind;
        c.group = soundDrawing[i].group;
        c.names = soundDrawing[i].names;
        t.push_back(c);
    }
    return t;
}

bool ParseInt(std::string_view s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

const std::vector<ChannelInfo>& ChannelTable() {
    static const std::vector<ChannelInfo> table = BuildTable();
    return table;
}

std::string ValueName(int channel, int32_t value) {
    for (const ChannelInfo& c : ChannelTable()) {
        if (c.channel != channel) continue;
        const std::string code = std::to_string(value) + "=";
        for (std::string_view names = c.names; !names.empty();) {
            const size_t end = std::min(names.find(';'), names.size());
            const std::string_view entry = names.substr(0, end);
            if (entry.starts_with(code)) return std::string(entry.substr(code.size()));
            names.remove_prefix(std::min(end + 1, names.size()));
        }
    }
    return "";
}

std::string ChannelColumn(int channel) {
    for (const ChannelInfo& c : ChannelTable())
        if (c.channel == channel) return c.column;
    return channel < kSoundBase ? "p" + std::to_string(channel) : "s" + std::to_string(channel - kSoundBase);
}

std::string ChannelLabel(int channel) {
    return channel < kSoundBase ? "panel:" + std::to_string(channel) : "sound:" + std::to_string(channel - kSoundBase);
}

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
            ok = dash == std::string_view::npos ? ParseInt(range, lo) && (hi = lo, true)
                                                : ParseInt(range.substr(0, dash), lo) && ParseInt(range.substr(dash + 1), hi);
            ok = ok && lo >= 0 && lo <= hi && hi < kChannelCount;
        }
        if (!ok) {
            error = "'" + std::string(item) +
                    "': expected all, or a comma-separated list of panel:N, panel:N-M, sound:N or sound:N-M with N and M "
                    "from 0 to 255";
            return false;
        }
        for (int c = lo; c <= hi; ++c) out.push_back(base + c);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

ChannelColumns::ChannelColumns(std::vector<int> channels) : channels_(std::move(channels)) {
    cells_.resize(channels_.size());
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
        std::memcpy(p, c.text, sizeof c.text);  // fixed size: one move, the length says what counts
        p += c.length;
    }
    return static_cast<size_t>(p - out);
}

ChannelRecorder::ChannelRecorder() {
    std::fill(held_, held_ + kChannelCount, 0);
    std::fill(held_ + kChannelCount, held_ + kChannelSlots, kSoundStop);
    std::fill(held_ + kVehicleBase, held_ + kVehicleBase + kVehicleSlots, 0);
    changes_.reserve(1 << 14);
}

void ChannelRecorder::AfterFrame(int64_t frame, double time, double position, const int32_t* panel,
                                 const int32_t* sound, const int32_t* vehicle) {
    lastTime_ = time;
    lastPosition_ = position;
    Take(frame, panel, sound);
    for (int i = 0; i < kVehicleSlots; ++i) {
        if (vehicle[i] != held_[kVehicleBase + i]) {
            held_[kVehicleBase + i] = vehicle[i];
            changes_.push_back(ChannelChange{frame, kVehicleBase + i, vehicle[i]});
        }
    }
    if (!changes_.empty() && changes_.back().frame == frame && (places_.empty() || places_.back().frame != frame))
        places_.push_back(FramePlace{frame, time, position});
}

void ChannelRecorder::Take(int64_t frame, const int32_t* panel, const int32_t* sound) {
    for (int half = 0; half < 2; ++half) {
        const int32_t* now = half == 0 ? panel : sound;
        const int base = half * kChannelCount;
        int32_t* held = held_ + base;
        // A frame changes a handful of entries and the sounds seldom: compare the whole array,
        // then blocks of 16, before single entries.
        if (std::memcmp(held, now, sizeof(int32_t) * kChannelCount) == 0) continue;
        for (int block = 0; block < kChannelCount; block += 16) {
            if (std::memcmp(held + block, now + block, sizeof(int32_t) * 16) == 0) continue;
            for (int i = block; i < block + 16; ++i) {
                if (now[i] == held[i]) continue;
                held[i] = now[i];
                changes_.push_back(ChannelChange{frame, base + i, now[i]});
                if (half == 1 && now[i] == kSoundPlayOnce && triggerCount_ < kChannelCount) triggers_[triggerCount_++] = i;
            }
        }
    }
}

void ChannelRecorder::TakeTriggers(int64_t nextFrame, int32_t* sound) {
    // An entry holds a trigger only if it changed to 1 since the last take: Take noted each one.
    for (int k = 0; k < triggerCount_; ++k) {
        const int i = triggers_[k];
        if (sound[i] != kSoundPlayOnce || held_[kChannelCount + i] != kSoundPlayOnce) continue;
        sound[i] = kSoundContinue;
        held_[kChannelCount + i] = kSoundContinue;
        changes_.push_back(ChannelChange{nextFrame, kSoundBase + i, kSoundContinue});
    }
    triggerCount_ = 0;
}

bool WriteChangesCsv(std::FILE* f, const std::vector<ChannelChange>& changes, const std::vector<FramePlace>& places) {
    std::vector<int32_t> held(kChannelSlots, 0);
    std::fill(held.begin() + kSoundBase, held.end(), kSoundStop);
    std::vector<std::string> names(kChannelSlots);
    for (int c = 0; c < kChannelSlots; ++c) names[static_cast<size_t>(c)] = ChannelColumn(c);
    std::string out = "time,position,channel,name,old,new\n";
    size_t place = 0;
    char b[64];
    auto num = [&](double v, int digits) {
        out.append(b, static_cast<size_t>(compat::ToCharsFixed(b, b + sizeof b, v, digits).ptr - b));
    };
    auto integer = [&](long v) { out.append(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)); };
    for (const ChannelChange& c : changes) {
        if (c.channel >= kChannelSlots) continue;
        // A frame's position is logged after its own changes; between-frame changes come first.
        while (place + 1 < places.size() && places[place].frame < c.frame) ++place;
        const FramePlace& p = places.empty() ? FramePlace{c.frame, 0.0, 0.0} : places[place];
        num(p.time, 3), out += ',', num(p.position, 3), out += ',';
        out += ChannelLabel(c.channel), out += ',', out += names[static_cast<size_t>(c.channel)], out += ',';
        integer(held[static_cast<size_t>(c.channel)]), out += ',', integer(c.value), out += '\n';
        held[static_cast<size_t>(c.channel)] = c.value;
        if (out.size() > (1 << 16)) {
            if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) return false;
            out.clear();
        }
    }
    return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

}  // namespace cabsim
