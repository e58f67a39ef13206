// The steps of the protection's frame that live outside supervision.cpp, and the small helpers
// they share. Internal to the protection.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

#include "autodrive/autodrive.h"
#include "plugin/atsplugin.h"
#include "protection/protection.h"

namespace cabsignal {

inline constexpr int32_t kBrakeEmergency = 9;

// Limit-change and extension chimes stay silent while the ATO drives.
inline void ChimeUnlessAtoDrives() noexcept {
    if (CheckATO()) SetSound(kSoundChime, kSoundPlayOnce);
}

// double -> float rounding to nearest for every input. A finite double beyond the float range
// has no defined conversion in C++, so it is mapped to what IEEE rounding gives: FLT_MAX up to
// half an ulp beyond it, infinity from there on (the tie goes to infinity, FLT_MAX being odd).
inline float NarrowToFloat(double x) noexcept {
    constexpr double kMax = static_cast<double>(FLT_MAX);
    constexpr double kOverflow = kMax + 0x1p103;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (x > kMax) return x >= kOverflow ? kInf : FLT_MAX;
    if (x < -kMax) return x <= -kOverflow ? -kInf : -FLT_MAX;
    return static_cast<float>(x);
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
