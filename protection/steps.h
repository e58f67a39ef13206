// The steps of the protection's frame that live outside supervision.cpp, and the small helpers
// (chimes) its files share. Internal to the protection.
#pragma once

#include <cstdint>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "protection/protection.h"

namespace cabsignal {

// The protection chime, played once.
inline void Chime() noexcept { SetSound(kSoundChime, kSoundPlayOnce); }

// Limit-change and extension chimes stay silent while the ATO drives.
inline void ChimeUnlessAtoDrives() noexcept {
    if (CheckATO()) Chime();
}


// Overspeed, intervention braking and standstill supervision, in their frame order.
void OverspeedSupervision() noexcept;
void InterventionBraking() noexcept;
void StandstillSupervision() noexcept;
void StandstillTripBraking() noexcept;
// Shared by both kinds of intervention: steady while moving forward, flashing otherwise.
void BrakeLampFlashing() noexcept;

// The closing display stage, with the ATO call and the push-button.
void CabDisplays() noexcept;

}  // namespace cabsignal
