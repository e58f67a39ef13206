#include "plugin/confload.h"

namespace cabsignal {

OptionTable gOpts;

namespace {
struct Default {
    OptionId id;
    int32_t value;
};
constexpr Default kDefaults[] = {
    {optWiperPanel, 80},     {optWiperStrokeTime, 1000}, {optWiperRestPosition, 100},
    {optWiperPauseTime, 3000}, {optWiperUpKey, 3},       {optWiperDownKey, 4},
    {optWiperSound, -1},     {optDropPanelBase, 200},    {optDropCount, 50},
    {optDropSound, -1},
};
}  // namespace

void SetDefaults() noexcept {
    for (OptionSlot& s : gOpts.slot) s.link = nullptr;
    for (const Default& d : kDefaults) gOpts[d.id] = d.value;
}

}  // namespace cabsignal
