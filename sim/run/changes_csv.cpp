/*
 * Turns the change log into CSV rows in one forward pass, rebuilding what a log entry lacks: the
 * old value from the last one held for its slot, time and position from the frame log walked
 * alongside. Both logs must therefore be in ascending frame order.
 */
#include "sim/run/changes_csv.h"

#include <charconv>
#include <string>

#include "sim/compat/numbers.h"

namespace cabsim {

using namespace cabsignal;

bool WriteChangesCsv(std::FILE* f, const BlockLog<ChannelChange>& changes, const BlockLog<FramePlace>& places) {
    std::vector<int32_t> held(kChannelSlots, 0);
    // The first row of a channel takes its old value from here: 0 for the panel, kSoundStop for a
    // sound.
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
        // Vehicle slots share the log but lie beyond the ends of held and names.
        if (c.channel >= kChannelSlots) continue;
        // A frame's position is logged after its own changes; between-frame changes come first.
        while (place + 1 < places.size() && places[place].frame < c.frame) ++place;
        // A change later than the last logged frame takes that frame's time and position.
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
