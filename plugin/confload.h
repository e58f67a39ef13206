// Option slots: the library's whole configuration, written by SetDefaults at every full
// initialisation.
#pragma once

#include <cstdint>

namespace cabsignal {

struct OptionSlot {
    int32_t value = 0;
    int32_t* link = nullptr;  // second value by reference; always null here
};

inline constexpr int kOptionSlotCount = 124;

// The slots that are read; all belong to the windshield.
enum OptionId : int {
    optWiperPanel = 48,         // panel showing the wiper position; -1: wiper off
    optWiperStrokeTime = 49,    // ms per stroke; one step every value/100 ms
    optWiperRestPosition = 50,  // where the wiper parks and takes its mode decisions
    optWiperPauseTime = 51,     // intermittent pause at rest, ms; 0: no intermittent mode
    optWiperUpKey = 52,
    optWiperDownKey = 53,
    optWiperSound = 54,     // sound at the start of a sweep; -1: none
    optDropPanelBase = 55,  // first rain-drop cell
    optDropCount = 56,      // number of rain-drop cells, clamped into 0..256
    optDropSound = 57,      // sound at each drop tick; -1: none
};

struct OptionTable {
    OptionSlot slot[kOptionSlotCount];
    int32_t& operator[](OptionId id) noexcept { return slot[id].value; }
    int32_t operator[](OptionId id) const noexcept { return slot[id].value; }
};

extern OptionTable gOpts;

void SetDefaults() noexcept;

}  // namespace cabsignal
