// Option slots: the library's whole configuration, written by SetDefaults at every full
// initialisation.
#pragma once

#include <cstdint>

namespace cabsignal {

struct OptionSlot {
    int32_t value = 0;
};

inline constexpr int kOptionSlotCount = 124;

// The slots that are read, all the windshield's: X(name, slot, default, kind, meaning), where the
// kind says what the value names (a panel, a sound, a key, or a plain setting). docs/channels.md
// is written from this table.
#define CABSIGNAL_OPTIONS(X)                                                                                 \
    X(optWiperPanel, 48, 80, "panel",                                                                        \
      "shows the wiper position 0 to 100; -1 turns the wiper (and its clearing of drop cells) off")          \
    X(optWiperStrokeTime, 49, 1000, "ms", "time of one stroke; the wiper moves one step every value / 100 ms") \
    X(optWiperRestPosition, 50, 100, "position", "where the wiper starts and parks")                         \
    X(optWiperPauseTime, 51, 3000, "ms", "pause at rest between intermittent sweeps; 0 removes the intermittent mode") \
    X(optWiperUpKey, 52, 3, "key", "raises the wiper switch: off, intermittent, continuous")                 \
    X(optWiperDownKey, 53, 4, "key", "lowers the wiper switch")                                              \
    X(optWiperSound, 54, -1, "sound", "1 when a sweep starts from rest; -1 = none")                          \
    X(optDropPanelBase, 55, 200, "panel", "first rain-drop cell")                                            \
    X(optDropCount, 56, 50, "count", "number of rain-drop cells, 0 to 256; 0 = no rain drops")               \
    X(optDropSound, 57, -1, "sound", "1 at each rain-drop tick; -1 = none")

enum OptionId : int {
#define CABSIGNAL_OPTION_ID(name, slot, value, kind, meaning) name = slot,
    CABSIGNAL_OPTIONS(CABSIGNAL_OPTION_ID)
#undef CABSIGNAL_OPTION_ID
};

// An option slot as the table gives it: its default, and what it is for.
struct OptionRow {
    OptionId id;
    const char* name;
    int32_t value;
    const char* kind;
    const char* meaning;
};
inline constexpr OptionRow kOptions[] = {
#define CABSIGNAL_OPTION_ROW(name, slot, value, kind, meaning) {name, #name, value, kind, meaning},
    CABSIGNAL_OPTIONS(CABSIGNAL_OPTION_ROW)
#undef CABSIGNAL_OPTION_ROW
};

struct OptionTable {
    OptionSlot slot[kOptionSlotCount];
    int32_t& operator[](OptionId id) noexcept { return slot[id].value; }
    int32_t operator[](OptionId id) const noexcept { return slot[id].value; }
};

extern OptionTable gOpts;

void SetDefaults() noexcept;

}  // namespace cabsignal
