// Windshield wiper and rain drops, drawn through the panel array. Settings are option slots.
#pragma once

#include <cstdint>

#include "plugin/channels.h"
#include "plugin/records.h"
#include "plugin/tools.h"

namespace cabsignal {

struct Windshield {
    int32_t wiperMode = 0;  // 0 off, 1 intermittent, 2 continuous
    int32_t wiperPosition = 0;
    int32_t wiperDirection = 0;
    TimerSlot wiper = kTimerIdle;
    TimerSlot holdWiper = kTimerIdle;
    int32_t rain = 0;  // 0 to 100
    TimerSlot dropTimer = kTimerIdle;
    int32_t dropInterval = 0;
    // dropList[0, unusedDrops) are free drops, [unusedDrops, optDropCount) shown ones;
    // dropListPos[cell - base] is the drop's position in dropList.
    int32_t dropList[kChannelCount]{};
    int32_t dropListPos[kChannelCount]{};
    int32_t unusedDrops = 0;
    uint32_t randSeed = 1;  // the C runtime's generator, never seeded
};

extern Windshield shield;

void InitWindshield() noexcept;
void DestroyWindshield() noexcept;
void AnimateWindshield() noexcept;
void WindshieldKeyPressed(int32_t key) noexcept;
void WindshieldBeacon(const ATS_BEACONDATA& beacon) noexcept;

// The C runtime's rand (0..32767), kept in module state so that it takes no lock, starts
// afresh with the module and gives the same sequence on every build.
int32_t WindshieldRand() noexcept;

}  // namespace cabsignal
